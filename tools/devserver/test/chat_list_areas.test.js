import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, login, openSocket } from '../testing/client.js';

let server;
let ann;
let users;
before(async () => {
  server = await startDevServer({});
  ({ users } = await server.control('seed', {
    users: [
      { username: 'ann', password: 'ann12345', first_name: 'Анна' },
      { username: 'ben', password: 'ben12345' },
      { username: 'benny', password: 'benny12345' },
    ],
  }));
  ann = (await login(server.url, 'ann', 'ann12345')).tokens.access_token;
});
after(() => server.stop());

const as = (method, path, body) => api(server.url, method, path, { token: ann, body });

async function nextOfType(socket, type) {
  for (;;) {
    const frame = JSON.parse(await socket.nextFrame());
    if (frame.type === type) return frame.payload;
  }
}

test('settings are replaced by a client, kept, and pushed to its other sockets', async () => {
  const socket = await openSocket(server.url, ann);
  const extra = { chat_folders: [{ id: 'f1', name: 'Работа', kind: 'custom', chat_ids: [] }] };
  const put = await as('PUT', '/settings', { theme: 'dark', extra });
  assert.equal(put.status, 200);
  assert.deepEqual((await nextOfType(socket, 'settings.updated')).extra, extra);
  const read = (await as('GET', '/settings')).body;
  assert.equal(read.theme, 'dark');
  assert.deepEqual(read.extra, extra);
  assert.equal((await as('PUT', '/settings', { extra: [] })).status, 400);
});

test('people are found by a part of the name, added once as contacts and blocked', async () => {
  const found = (await as('GET', '/users/search?q=%40ben')).body.users.map((u) => u.username).sort();
  assert.deepEqual(found, ['ben', 'benny']);
  assert.deepEqual((await as('GET', '/users/search?q=ann')).body.users, [], 'the caller is left out');
  const added = await as('POST', '/contacts', { username: 'ben' });
  assert.equal(added.status, 200);
  assert.equal((await as('POST', '/contacts', { username: 'ben' })).body.id, added.body.id, 'added once');
  const block = await as('POST', '/blocks', { user_id: users.ben, block_type: 'shadow' });
  assert.deepEqual([block.body.blocked_id, block.body.block_type], [users.ben, 'shadow']);
  assert.equal((await as('POST', '/blocks', { user_id: users.ben, block_type: 'forever' })).status, 400);
});

test('a group call shows in the summaries and ends', async () => {
  const group = (await as('POST', '/chats/group', { title: 'T', username: '', member_ids: [users.ben] })).body.chat.id;
  const socket = await openSocket(server.url, ann);
  await server.control('group-call', { chat_id: group, participants: ['ann', 'ben'] });
  const started = await nextOfType(socket, 'chat.updated');
  assert.equal(started.active_group_call.participant_count, 2);
  await server.control('group-call', { chat_id: group, active: false });
  assert.equal((await nextOfType(socket, 'chat.updated')).active_group_call, undefined);
});

test('public chats carry their members', async () => {
  await as('POST', '/chats/channel', { title: 'Новости', username: 'ann_news' });
  const [chat] = (await as('GET', '/chats/public-search?q=ann_news')).body.chats;
  assert.deepEqual(chat.members.map((m) => m.user_id), [users.ann]);
});
