import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, login } from '../testing/client.js';

let server;
let users;
let chats;
let ann;
let ben;
before(async () => {
  server = await startDevServer({});
  ({ users, chats } = await server.control('seed', {
    users: [
      { username: 'ann', password: 'ann12345' },
      { username: 'ben', password: 'ben12345' },
      { username: 'helper_bot', profile_extra: { is_bot: true, calls_disabled: true } },
    ],
    chats: [
      { type: 'group', title: 'Team', members: ['ann', 'ben'] },
      { type: 'direct', members: ['ann', 'helper_bot'] },
      { type: 'direct', members: ['ann', 'ben'] },
    ],
  }));
  ann = (await login(server.url, 'ann', 'ann12345')).tokens.access_token;
  ben = (await login(server.url, 'ben', 'ben12345')).tokens.access_token;
});
after(() => server.stop());

const as = (token) => (method, path, body) => api(server.url, method, path, { token, body });
const codeOf = (reply) => reply.body.code ?? reply.body.error?.code;
const say = async (token, chatId, text) => (await as(token)('POST', `/chats/${chatId}/messages`, { text, reply_to_id: null })).body;

test('a chat keeps at most five pins; pinning one already pinned is no sixth', async () => {
  const chatId = chats[0].id;
  const ids = [];
  for (let i = 0; i < 6; i += 1) ids.push((await say(ann, chatId, `m${i}`)).id);
  for (const id of ids.slice(0, 5)) assert.equal((await as(ann)('POST', `/chats/${chatId}/pinned-messages`, { message_id: id })).status, 200);
  assert.equal((await as(ann)('POST', `/chats/${chatId}/pinned-messages`, { message_id: ids[0] })).status, 200);
  const sixth = await as(ann)('POST', `/chats/${chatId}/pinned-messages`, { message_id: ids[5] });
  assert.deepEqual([sixth.status, codeOf(sixth)], [409, 'pin_limit_exceeded']);
});

test('an author who forbids forwarding is refused to others, not to themselves', async () => {
  const own = await say(ben, chats[0].id, 'mine');
  await as(ben)('PUT', '/settings', { extra: { allow_forwarding: false } });
  const refused = await as(ann)('POST', `/messages/${own.id}/forward`, { chat_ids: [chats[2].id], text: null, hide_sender: false });
  assert.deepEqual([refused.status, codeOf(refused)], [403, 'forbidden']);
  const self = await as(ben)('POST', `/messages/${own.id}/forward`, { chat_ids: [chats[2].id], text: null, hide_sender: false });
  assert.equal(self.status, 201);
});

test('a bot answers a callback with a message; oversized data is refused', async () => {
  const chatId = chats[1].id;
  const reply = await as(ann)('POST', `/chats/${chatId}/bot-callback`, { callback_data: 'hello', message_id: null });
  assert.equal(reply.status, 200);
  const list = (await as(ann)('GET', `/chats/${chatId}/messages`)).body;
  const last = (list.messages ?? list).at(-1);
  assert.deepEqual([last.sender_id, last.text], [users.helper_bot, 'Нажата кнопка: hello']);
  const big = await as(ann)('POST', `/chats/${chatId}/bot-callback`, { callback_data: 'x'.repeat(100_000), message_id: null });
  assert.equal(big.status, 400);
});

test('the control sends a chat’s scheduled messages at once', async () => {
  const chatId = chats[2].id;
  const later = new Date(Date.now() + 3_600_000).toISOString();
  assert.equal((await as(ann)('POST', `/chats/${chatId}/messages/scheduled`, { text: 'later', send_at: later, reply_to_id: null })).status, 201);
  assert.deepEqual((await server.control('scheduled/send-now', { chat_id: chatId })).sent, 1);
  const list = (await as(ben)('GET', `/chats/${chatId}/messages`)).body;
  assert.equal((list.messages ?? list).at(-1).text, 'later');
  assert.deepEqual((await as(ann)('GET', `/chats/${chatId}/messages/scheduled`)).body.messages, []);
});
