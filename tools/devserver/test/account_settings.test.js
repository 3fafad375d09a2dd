import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, login } from '../testing/client.js';

const tokenOf = async (username, password) => (await login(server.url, username, password)).tokens.access_token;

let server;
before(async () => {
  server = await startDevServer({ demo: true });
});
after(() => server.stop());

test('settings keep what was sent and refuse an extra that is not an object', async () => {
  const token = await tokenOf('alice', 'alice12345');
  const saved = await api(server.url, 'PUT', '/settings', { token, body: { theme: 'dark', extra: { archives: { enabled: true } } } });
  assert.equal(saved.status, 200);
  const read = await api(server.url, 'GET', '/settings', { token });
  assert.equal(read.body.theme, 'dark');
  assert.deepEqual(read.body.extra, { archives: { enabled: true } });
  assert.ok(read.body.updated_at);
  const bad = await api(server.url, 'PUT', '/settings', { token, body: { extra: [1] } });
  assert.equal(bad.status, 400);
});

test('a block changes type in place and is lifted', async () => {
  const token = await tokenOf('bob', 'bob12345');
  const pest = (await server.control('seed', { users: [{ username: 'pest' }] })).users.pest;
  for (const type of ['standard', 'shadow']) {
    const reply = await api(server.url, 'POST', '/blocks', { token, body: { user_id: pest, block_type: type } });
    assert.equal(reply.body.block_type, type);
  }
  assert.equal((await api(server.url, 'GET', '/blocks', { token })).body.blocks.length, 1);
  await api(server.url, 'DELETE', `/blocks/${pest}`, { token });
  assert.deepEqual((await api(server.url, 'GET', '/blocks', { token })).body.blocks, []);
});

test('deleting the account needs DELETE, ends its sessions and frees the name', async () => {
  await server.control('seed', { users: [{ username: 'leaver', password: 'leaver123' }] });
  const token = await tokenOf('leaver', 'leaver123');
  assert.equal((await api(server.url, 'DELETE', '/users/me', { token, body: { confirm: 'delete' } })).status, 400);
  assert.equal((await api(server.url, 'DELETE', '/users/me', { token, body: { confirm: 'DELETE' } })).status, 200);
  assert.equal((await api(server.url, 'GET', '/settings', { token })).status, 401);
  const again = await api(server.url, 'POST', '/auth/login', { body: { username: 'leaver', password: 'leaver123' } });
  assert.equal(again.status, 401);
});
