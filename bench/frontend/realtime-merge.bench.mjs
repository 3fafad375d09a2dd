// Merging 1,000 realtime message.new events into an open chat that already holds 10,000 messages.
// Run: node bench/frontend/realtime-merge.bench.mjs
import { loadCore, measure } from './load-core.mjs';

const { modules, close } = await loadCore(['messages', 'realtimeDispatch', 'routes', 'chats']);
const { resetMessages, mergeSyncMessages } = modules.messages;
const { handleRealtimeEvent } = modules.realtimeDispatch;
// Signed out: no delivery receipts leave the process, only the stores are measured.
modules.routes.setCurrentUser(null);

const T0 = Date.parse('2026-01-01T00:00:00Z');
const message = (id, seconds) => ({ id, chat_id: 'bench', sender_id: 'peer', text: `сообщение ${id}`, created_at: new Date(T0 + seconds * 1000).toISOString() });
const history = Array.from({ length: 10_000 }, (_, i) => message(`h${i}`, i));
// Half new messages, half repeats of known ones, as a reconnect replays them.
const events = Array.from({ length: 1000 }, (_, i) =>
  i % 2 === 0 ? { type: 'message.new', payload: message(`n${i}`, 10_000 + i) } : { type: 'message.new', payload: history[9_000 + i] },
);

modules.chats.hydrateChats([{ chat: { id: 'bench', type: 'group', updated_at: '2026-01-01T00:00:00Z' } }]);

await measure('merge 1,000 realtime messages into 10,000', 5, () => {
  resetMessages();
  mergeSyncMessages(history);
}, () => {
  for (const event of events) handleRealtimeEvent(event);
});
await close();
