import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, login, openSocket } from '../testing/client.js';

let server;
let alice;
let bob;
before(async () => {
  server = await startDevServer({ demo: true });
  alice = await login(server.url, 'alice', 'alice12345');
  bob = await login(server.url, 'bob', 'bob12345');
});
after(() => server.stop());

const as = (who, method, path, body) => api(server.url, method, path, { token: who.tokens.access_token, body });

test('the own record: a PATCH changes only the members given, each socket of the account hears of it', async () => {
  const sockets = [await openSocket(server.url, alice.tokens.access_token), await openSocket(server.url, alice.tokens.access_token)];
  const before = (await as(alice, 'GET', '/users/me')).body;
  assert.equal(before.username, 'alice');
  const changed = await as(alice, 'PATCH', '/users/me', {
    username: null, first_name: 'Алиса', last_name: null, avatar_url: '', profile_extra: { avatar_color: '#12ab34' },
  });
  assert.equal(changed.status, 200);
  assert.equal(changed.body.last_name, before.last_name);
  assert.equal(changed.body.avatar_url, '');
  assert.deepEqual(changed.body.profile_extra, { avatar_color: '#12ab34' });
  for (const socket of sockets) {
    const event = JSON.parse(await socket.nextFrame());
    assert.equal(event.type, 'profile.updated');
    assert.equal(event.payload.first_name, 'Алиса');
    socket.ws.close();
  }
  assert.equal((await as(alice, 'PATCH', '/users/me', { profile_extra: [1] })).status, 400);
  assert.equal((await as(alice, 'PATCH', '/users/me', { username: 'bob' })).status, 409);
  assert.equal((await as(bob, 'GET', `/users/${before.id}/profile`)).body.first_name, 'Алиса');
  assert.equal((await as(bob, 'GET', '/users/nobody/profile')).status, 404);
});

test('aliases, search, contacts and blocks', async () => {
  const aliases = await as(alice, 'PUT', '/users/me/aliases', { aliases: ['alice_two'] });
  assert.deepEqual(aliases.body.aliases, ['alice_two']);
  assert.deepEqual(aliases.body.user.aliases, ['alice_two']);
  assert.deepEqual((await as(alice, 'GET', '/users/me/aliases')).body, { aliases: ['alice_two'] });
  const found = (await as(alice, 'GET', '/users/search?q=BOB')).body.users.map((u) => u.username);
  assert.deepEqual(found, ['bob']);
  assert.deepEqual((await as(alice, 'GET', '/users/search?q=')).body, { users: [] });

  const contact = await as(alice, 'POST', '/contacts', { username: 'bob' });
  assert.equal(contact.body.user.username, 'bob');
  assert.equal((await as(alice, 'GET', '/contacts')).body.contacts.length, 1);
  assert.equal((await as(alice, 'POST', '/contacts', { username: 'nobody' })).status, 404);
  assert.equal((await as(alice, 'DELETE', `/contacts/${contact.body.id}`)).status, 204);
  assert.equal((await as(alice, 'DELETE', `/contacts/${contact.body.id}`)).status, 404);

  const socket = await openSocket(server.url, alice.tokens.access_token);
  const bobId = contact.body.user_id;
  const block = await as(alice, 'POST', '/blocks', { user_id: bobId, block_type: 'shadow' });
  assert.deepEqual([block.body.blocked_id, block.body.block_type], [bobId, 'shadow']);
  assert.equal(JSON.parse(await socket.nextFrame()).type, 'block.updated');
  assert.equal((await as(alice, 'POST', '/blocks', { user_id: bobId, block_type: 'odd' })).status, 400);
  assert.equal((await as(alice, 'GET', '/blocks')).body.blocks.length, 1);
  assert.equal((await as(alice, 'DELETE', `/blocks/${bobId}`)).status, 204);
  assert.deepEqual(JSON.parse(await socket.nextFrame()).payload, { blocked_id: bobId, removed: true });
  socket.ws.close();
});

test('settings: a PUT without extra keeps it; push tokens; reports', async () => {
  const socket = await openSocket(server.url, alice.tokens.access_token);
  await as(alice, 'PUT', '/settings', { theme: 'dark', message_color: 'blue', font_size: '17', extra: { chat_folders: [1] } });
  assert.equal(JSON.parse(await socket.nextFrame()).type, 'settings.updated');
  const kept = await as(alice, 'PUT', '/settings', { theme: 'light', message_color: 'blue', font_size: '17' });
  assert.deepEqual([kept.body.theme, kept.body.extra], ['light', { chat_folders: [1] }]);
  assert.deepEqual((await as(alice, 'GET', '/settings')).body, kept.body);
  assert.equal((await api(server.url, 'GET', '/sync', { token: alice.tokens.access_token })).body.settings.theme, 'light');
  socket.ws.close();

  assert.equal((await as(alice, 'POST', '/devices/push', { token: 't', platform: 'android', client_device_id: '' })).status, 200);
  assert.equal((await as(alice, 'DELETE', '/devices/push', { token: 't' })).status, 200);
  const report = await as(alice, 'POST', '/reports', { description: 'спам', category: '' });
  assert.equal(report.body.status, 'received');
  assert.equal((await as(alice, 'POST', '/reports', { category: 'bug' })).status, 400);
});

test('a deleted account cannot sign in again', async () => {
  const carol = (await api(server.url, 'POST', '/auth/register', { body: { username: 'carol', password: 'carol12345' } })).body;
  assert.equal((await as(carol, 'DELETE', '/users/me', { confirm: 'yes' })).status, 400);
  assert.equal((await as(carol, 'DELETE', '/users/me', { confirm: 'DELETE' })).status, 200);
  assert.equal((await as(carol, 'GET', '/users/me')).status, 401);
  await assert.rejects(login(server.url, 'carol', 'carol12345'));
});
