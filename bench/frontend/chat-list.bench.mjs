// Loading and sorting a chat list of 5,000 chats (list_chats answer through the command wrapper).
// Run: node bench/frontend/chat-list.bench.mjs
import { loadCore, measure } from './load-core.mjs';

const { modules, close } = await loadCore(['chats/chats', 'transport/webRuntime']);
const { loadChats, hydrateChats } = modules['chats/chats'];
const { installWebCommandFallback } = modules['transport/webRuntime'];

const T0 = Date.parse('2026-01-01T00:00:00Z');
const types = ['direct', 'group', 'channel'];
const chats = Array.from({ length: 5000 }, (_, i) => ({
  chat: { id: `c${i}`, type: types[i % 3], updated_at: new Date(T0 + i * 7919 % 5000 * 1000).toISOString() },
  ...(i % 50 === 0 ? { pinned_at: new Date(T0 + i).toISOString() } : {}),
  last_message: { id: `m${i}`, chat_id: `c${i}`, sender_id: 'peer', text: 'hi', created_at: new Date(T0 + (i * 7919) % 5000 * 1000).toISOString() },
  unread_count: i % 7,
}));
installWebCommandFallback(async () => ({ chats: structuredClone(chats) }));

await measure('load and sort 5,000 chats', 10, () => hydrateChats([]), () => loadChats());
await close();
