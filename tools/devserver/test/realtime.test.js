import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, eventually, login, openSocket } from '../testing/client.js';

let server;
let alice;
let bob;
before(async () => {
  server = await startDevServer({ demo: true });
  alice = await login(server.url, 'alice', 'alice12345');
  bob = await login(server.url, 'bob', 'bob12345');
});
after(() => server.stop());

async function connectionsOf(userId) {
  const { connections } = await server.control('ws');
  return connections.filter((c) => c.user_id === userId).length;
}

test('pushes reach only the named user\'s sockets, in order', async () => {
  const aliceSocket = await openSocket(server.url, alice.tokens.access_token);
  const bobSocket = await openSocket(server.url, bob.tokens.access_token);
  await server.control('ws/push', { username: 'alice', type: 'presence.update', payload: { user_id: 'x', is_online: true } });
  await server.control('ws/push', { username: 'alice', raw: 'not json' });
  const everyone = await server.control('ws/push', { type: 'settings.updated', payload: { theme: 'dark' }, count: 2 });
  assert.equal(everyone.delivered, 4);

  assert.deepEqual(JSON.parse(await aliceSocket.nextFrame()), { type: 'presence.update', payload: { user_id: 'x', is_online: true } });
  assert.equal(await aliceSocket.nextFrame(), 'not json');
  for (const socket of [aliceSocket, aliceSocket, bobSocket, bobSocket]) {
    assert.equal(JSON.parse(await socket.nextFrame()).type, 'settings.updated');
  }
  aliceSocket.ws.close();
  bobSocket.ws.close();
});

test('a sent message is pushed to every member as message.new', async () => {
  const bobSocket = await openSocket(server.url, bob.tokens.access_token);
  const { body: sync } = await api(server.url, 'GET', '/sync', { token: alice.tokens.access_token });
  const group = sync.chats.find((c) => c.chat.type === 'group');
  const sent = await api(server.url, 'POST', `/chats/${group.chat.id}/messages`, { token: alice.tokens.access_token, body: { text: 'Всем привет' } });
  const event = JSON.parse(await bobSocket.nextFrame());
  assert.equal(event.type, 'message.new');
  assert.deepEqual(event.payload, sent.body);
  bobSocket.ws.close();
});

test('handshakes are refused for bad tokens and on demand', async () => {
  assert.equal((await openSocket(server.url, 'bogus')).refusedWith, 401);
  await server.control('ws/refuse', { count: 1 });
  assert.equal((await openSocket(server.url, alice.tokens.access_token)).refusedWith, 401);
  const again = await openSocket(server.url, alice.tokens.access_token);
  assert.ok(again.ws);
  again.ws.close();

  await server.control('tokens/expire', { username: 'alice' });
  assert.equal((await openSocket(server.url, alice.tokens.access_token)).refusedWith, 401);
  alice = await login(server.url, 'alice', 'alice12345');
});

test('drop closes the user\'s sockets; silence stops frames without closing', async () => {
  const aliceSocket = await openSocket(server.url, alice.tokens.access_token);
  const bobSocket = await openSocket(server.url, bob.tokens.access_token);
  assert.deepEqual(await server.control('ws/drop', { username: 'alice' }), { dropped: 1 });
  await aliceSocket.closed;
  assert.equal(await connectionsOf(bob.user.id), 1);

  await server.control('ws/silence', { on: true });
  assert.deepEqual(await server.control('ws/push', { type: 'x', payload: null }), { delivered: 0 });
  bobSocket.ws.send(JSON.stringify({ payload: { reason: 'focus' }, type: 'presence.active' }));
  await server.control('ws/silence', { on: false });
  bobSocket.ws.send(JSON.stringify({ payload: { chat_id: 'c' }, type: 'typing.start' }));
  const received = await eventually(async () => {
    const state = await server.control('ws');
    return state.received.length > 0 && state.received;
  }, 'a recorded frame');
  assert.deepEqual(received.map((r) => JSON.parse(r.text).type), ['typing.start']);
  assert.equal(await connectionsOf(bob.user.id), 1);
  bobSocket.ws.close();
});

test('the socket URL is logged without its token', async () => {
  const { requests } = await server.control('requests?path=/api/v1/ws');
  assert.ok(requests.length > 0);
  assert.ok(requests.every((r) => r.query === 'access_token=[redacted]'));
});
