// Merging 1,000 realtime message.new events into an open chat that already holds 10,000 messages,
// and a sync that brings 16,000 messages of one chat.
// Run: node bench/frontend/realtime-merge.bench.mjs
import { loadCore, measure } from './load-core.mjs';

const { modules, close } = await loadCore(['domains', 'messages/messages', 'realtime/realtimeDispatch', 'session/routes', 'chats/chats']);
const { resetMessages, mergeSyncMessages } = modules['messages/messages'];
const { handleRealtimeEvent } = modules['realtime/realtimeDispatch'];
// Signed out: no delivery receipts leave the process, only the stores are measured.
modules['session/routes'].setCurrentUser(null);

const T0 = Date.parse('2026-01-01T00:00:00Z');
const message = (id, seconds) => ({ id, chat_id: 'bench', sender_id: 'peer', text: `сообщение ${id}`, created_at: new Date(T0 + seconds * 1000).toISOString() });
const history = Array.from({ length: 10_000 }, (_, i) => message(`h${i}`, i));
// Half new messages, half repeats of known ones, as a reconnect replays them.
const events = Array.from({ length: 1000 }, (_, i) =>
  i % 2 === 0 ? { type: 'message.new', payload: message(`n${i}`, 10_000 + i) } : { type: 'message.new', payload: history[9_000 + i] },
);

modules['chats/chats'].hydrateChats([{ chat: { id: 'bench', type: 'group', updated_at: '2026-01-01T00:00:00Z' } }]);

await measure('merge 1,000 realtime messages into 10,000', 5, () => {
  resetMessages();
  mergeSyncMessages(history);
}, () => {
  for (const event of events) handleRealtimeEvent(event);
});
// A first sync that brings a long history of one chat at once.
const synced = Array.from({ length: 16_000 }, (_, i) => message(`s${i}`, i));
await measure('sync merge of 16,000 messages of one chat', 5, () => resetMessages(), () => mergeSyncMessages(synced));
await close();
