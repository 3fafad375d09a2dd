import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { decodeFormSegment } from '../lib/http/router.js';
import { startDevServer } from '../testing/start.js';
import { api, login } from '../testing/client.js';

let server;
let token;
let chatId;
before(async () => {
  server = await startDevServer({});
  const seeded = await server.control('seed', {
    users: [{ username: 'ann', password: 'ann12345' }, { username: 'ben', password: 'ben12345' }],
    chats: [
      { type: 'direct', members: ['ann', 'ben'], messages: [{ from: 'ann', text: 'one' }, { from: 'ben', text: 'two' }] },
      { type: 'group', title: 'Без Анны', members: ['ben'] },
    ],
  });
  chatId = seeded.chats[0].id;
  token = (await login(server.url, 'ann', 'ann12345')).tokens.access_token;
});
after(() => server.stop());

async function sync(cursor) {
  const path = cursor === undefined ? '/sync' : `/sync?since=${encodeURIComponent(cursor)}`;
  return (await api(server.url, 'GET', path, { token })).body;
}

test('path segments decode as form-encoded text', () => {
  const cases = [['a+b', 'a b'], ['a%2Fb', 'a/b'], ['%E2%82%AC%2B', '€+'], ['plain-id_1.2', 'plain-id_1.2']];
  for (const [raw, want] of cases) assert.equal(decodeFormSegment(raw).value, want, raw);
  assert.equal(decodeFormSegment('%zz').error.status, 400);
});

test('a full sync answers the member\'s chats and messages; the cursor pages on', async () => {
  const full = await sync();
  assert.deepEqual(full.chats.map((c) => c.chat.id), [chatId]);
  assert.equal(full.chats[0].peer.username, 'ben');
  assert.equal(full.chats[0].unread_count, 1);
  assert.deepEqual(full.messages.map((m) => m.text), ['one', 'two']);
  assert.equal(full.profile.username, 'ann');
  for (const key of ['settings', 'blocks', 'contacts', 'reads', 'drafts']) assert.ok(key in full, key);

  const quiet = await sync(full.cursor);
  assert.deepEqual([quiet.chats, quiet.messages], [[], []]);
  assert.equal(quiet.cursor, full.cursor);

  await api(server.url, 'POST', `/chats/${chatId}/messages`, { token, body: { text: 'three', reply_to_id: null, client_local_id: 'local:1' } });
  const next = await sync(full.cursor);
  assert.deepEqual(next.messages.map((m) => m.text), ['three']);
  assert.equal(next.chats[0].last_message.text, 'three');
  assert.notEqual(next.cursor, full.cursor);

  const foreign = await sync('0badc0de.999999');
  assert.equal(foreign.messages.length, 3);
});

test('a sync from a cursor tells the messages deleted and changed since; a full one only what exists', async () => {
  const send = async (text) => (await api(server.url, 'POST', `/chats/${chatId}/messages`, { token, body: { text } })).body;
  const [kept, gone] = [await send('останется'), await send('уйдёт')];
  const { cursor } = await sync();
  assert.equal((await api(server.url, 'DELETE', `/messages/${gone.id}`, { token })).status, 200);
  assert.equal((await api(server.url, 'PATCH', `/messages/${kept.id}`, { token, body: { text: 'исправлено' } })).status, 200);

  const since = await sync(cursor);
  assert.deepEqual(since.deleted_messages, [{ id: gone.id, chat_id: chatId }]);
  assert.deepEqual(since.messages.map((m) => [m.id, m.text]), [[kept.id, 'исправлено']]);
  assert.deepEqual((await sync(since.cursor)).deleted_messages, []);
  const full = await sync();
  assert.deepEqual(full.deleted_messages, []);
  assert.equal(full.messages.some((m) => m.id === gone.id), false);
});

test('client_local_id makes a send idempotent per sender', async () => {
  const body = { text: 'once', reply_to_id: null, client_local_id: 'local:dup' };
  const first = await api(server.url, 'POST', `/chats/${chatId}/messages`, { token, body });
  const again = await api(server.url, 'POST', `/chats/${chatId}/messages`, { token, body: { ...body, text: 'changed' } });
  assert.equal(first.status, 201);
  assert.equal(again.status, 200);
  assert.deepEqual(again.body, first.body);
  assert.equal(first.body.local_id, 'local:dup');

  const benToken = (await login(server.url, 'ben', 'ben12345')).tokens.access_token;
  const ben = await api(server.url, 'POST', `/chats/${chatId}/messages`, { token: benToken, body: { text: 'mine', clientLocalId: 'local:dup' } });
  assert.equal(ben.status, 201);
  assert.notEqual(ben.body.id, first.body.id);

  const texts = (await sync()).messages.map((m) => m.text);
  assert.equal(texts.filter((t) => t === 'once').length, 1);
  assert.equal(texts.includes('changed'), false);
});

// How the page orders a chat: by time, and at equal times by id as text.
const byTimeThenId = (a, b) => (a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

test('messages of one millisecond sort by id in the order the server made them', async () => {
  const { chats } = await server.control('seed', { chats: [{ type: 'group', title: 'Наперегонки', members: ['ann', 'ben'] }] });
  const groupId = chats[0].id;
  const benToken = (await login(server.url, 'ben', 'ben12345')).tokens.access_token;
  const send = (who, text) => api(server.url, 'POST', `/chats/${groupId}/messages`, { token: who, body: { text } });
  const { body: origin } = await send(token, 'оригинал');
  const forward = () => api(server.url, 'POST', `/messages/${origin.id}/forward`, { token: benToken, body: { chat_ids: [groupId], text: 'смотри' } });
  const replies = await Promise.all(
    Array.from({ length: 30 }, (_, i) => [send(token, `анна ${i}`), send(benToken, `бен ${i}`), ...(i % 3 === 0 ? [forward()] : [])]).flat(),
  );
  for (const reply of replies.filter((r) => r.body.messages)) {
    assert.deepEqual(reply.body.messages.map((m) => m.text), ['смотри', 'оригинал']);
    assert.ok(reply.body.messages[0].id < reply.body.messages[1].id, 'the comment sorts before its copy');
  }

  const { messages } = (await api(server.url, 'GET', `/chats/${groupId}/messages?limit=200`, { token })).body;
  const ties = messages.filter((m, i) => i > 0 && m.created_at === messages[i - 1].created_at).length;
  assert.ok(ties > 0, 'the sends shared milliseconds');
  for (const m of messages) assert.match(m.id, /^m_[0-9a-f]{16}$/);
  assert.deepEqual([...messages].sort(byTimeThenId).map((m) => m.id), messages.map((m) => m.id));
  const synced = (await sync()).messages.filter((m) => m.chat_id === groupId);
  assert.deepEqual(synced.map((m) => m.id), messages.map((m) => m.id));
});

test('sends are refused for strangers, empty texts and unknown replies', async () => {
  const { chats } = await server.control('seed', { chats: [{ type: 'group', members: ['ben'] }] });
  const cases = [
    { name: 'not a member', chat: chats[0].id, body: { text: 'x' }, status: 404, code: 'chat_not_found' },
    { name: 'empty', chat: chatId, body: { text: '  ' }, status: 400, code: 'invalid_input' },
    { name: 'reply elsewhere', chat: chatId, body: { text: 'x', reply_to_id: 'm_missing' }, status: 400, code: 'reply_not_found' },
  ];
  for (const c of cases) {
    const reply = await api(server.url, 'POST', `/chats/${encodeURIComponent(c.chat)}/messages`, { token, body: c.body });
    assert.deepEqual([reply.status, reply.body.error.code], [c.status, c.code], c.name);
  }
});

test('the large account holds 1,000 chats and 20,000 messages', async () => {
  const seeded = await server.control('seed', { preset: 'large' });
  assert.deepEqual([seeded.chats, seeded.messages], [1000, 20000]);
  const bench = (await login(server.url, 'bench', 'bench12345')).tokens.access_token;
  const { body } = await api(server.url, 'GET', '/sync', { token: bench });
  assert.equal(body.chats.length, 1000);
  assert.equal(body.messages.length, 20000);
});
