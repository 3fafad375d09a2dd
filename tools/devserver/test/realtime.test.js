import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, eventually, login, nextOfType, openSocket } from '../testing/client.js';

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
  // Bob's first socket tells alice, who shares chats with him, that he is online.
  const online = JSON.parse(await aliceSocket.nextFrame());
  assert.deepEqual(online, { type: 'presence.update', payload: { user_id: bob.user.id, is_online: true, last_seen_at: null } });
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
  assert.deepEqual(await nextOfType(bobSocket, 'message.new'), sent.body);
  bobSocket.ws.close();
});

test('handshakes are refused for bad tokens and on demand', async () => {
  assert.equal((await openSocket(server.url, 'bogus')).refusedWith, 401);
  await server.control('ws/refuse', { count: 1 });
  assert.equal((await openSocket(server.url, alice.tokens.access_token)).refusedWith, 401);
  const again = await openSocket(server.url, alice.tokens.access_token);
  assert.ok(again.ws);
  again.ws.close();
  await server.control('ws/refuse', { count: 5, status: 503 });
  assert.equal((await openSocket(server.url, alice.tokens.access_token)).refusedWith, 503);
  assert.deepEqual(await server.control('ws/refuse', undefined, 'DELETE'), { pending: 0 });
  const accepted = await openSocket(server.url, alice.tokens.access_token);
  assert.ok(accepted.ws);
  accepted.ws.close();

  await server.control('tokens/expire', { username: 'alice' });
  assert.equal((await openSocket(server.url, alice.tokens.access_token)).refusedWith, 401);
  alice = await login(server.url, 'alice', 'alice12345');
});

const allClosed = () =>
  eventually(async () => (await connectionsOf(alice.user.id)) + (await connectionsOf(bob.user.id)) === 0, 'earlier sockets closed');

test('drop closes the user\'s sockets; silence stops frames without closing', async () => {
  await allClosed();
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

test('typing frames reach the chat\'s other members; the last closed socket reports the user offline', async () => {
  await allClosed();
  const { body: sync } = await api(server.url, 'GET', '/sync', { token: alice.tokens.access_token });
  const group = sync.chats.find((c) => c.chat.type === 'group');
  const bobSocket = await openSocket(server.url, bob.tokens.access_token);
  const aliceSocket = await openSocket(server.url, alice.tokens.access_token);
  assert.equal((await nextOfType(bobSocket, 'presence.update')).user_id, alice.user.id);
  aliceSocket.ws.send(JSON.stringify({ type: 'typing.start', payload: { chat_id: group.chat.id, kind: 'voice' } }));
  aliceSocket.ws.send(JSON.stringify({ type: 'typing.stop', payload: { chat_id: group.chat.id, kind: 'odd' } }));
  aliceSocket.ws.send(JSON.stringify({ type: 'typing.start', payload: { chat_id: 'not-a-member-chat' } }));
  assert.deepEqual(await nextOfType(bobSocket, 'typing.update'), { chat_id: group.chat.id, user_id: alice.user.id, typing: true, kind: 'voice' });
  assert.deepEqual(await nextOfType(bobSocket, 'typing.update'), { chat_id: group.chat.id, user_id: alice.user.id, typing: false, kind: 'typing' });
  aliceSocket.ws.close();
  const offline = await nextOfType(bobSocket, 'presence.update');
  assert.equal(offline.is_online, false);
  assert.ok(Date.parse(offline.last_seen_at) > 0);
  bobSocket.ws.close();
});

test('chat peers carry who is online; presence frames switch a user between active and inactive', async () => {
  await allClosed();
  const peerOf = async (who, peerId) =>
    (await api(server.url, 'POST', '/chats/direct', { token: who.tokens.access_token, body: { user_id: peerId } })).body.peer;
  const bobSocket = await openSocket(server.url, bob.tokens.access_token);
  // Alice connects after bob and learns from her list that he is online.
  const aliceSocket = await openSocket(server.url, alice.tokens.access_token);
  assert.equal((await nextOfType(bobSocket, 'presence.update')).user_id, alice.user.id);
  assert.equal((await peerOf(alice, bob.user.id)).is_online, true);

  bobSocket.ws.send(JSON.stringify({ type: 'presence.inactive', payload: { reason: 'blur' } }));
  const away = await nextOfType(aliceSocket, 'presence.update');
  assert.deepEqual([away.user_id, away.is_online], [bob.user.id, false]);
  const peer = await peerOf(alice, bob.user.id);
  assert.deepEqual([peer.is_online, peer.last_seen_at], [false, away.last_seen_at]);
  bobSocket.ws.send(JSON.stringify({ type: 'presence.inactive', payload: { reason: 'hidden' } }));
  bobSocket.ws.send(JSON.stringify({ type: 'presence.active', payload: { reason: 'focus' } }));
  const back = await nextOfType(aliceSocket, 'presence.update');
  assert.deepEqual([back.user_id, back.is_online, back.last_seen_at], [bob.user.id, true, away.last_seen_at]);
  assert.equal((await peerOf(alice, bob.user.id)).is_online, true);
  aliceSocket.ws.close();
  bobSocket.ws.close();
  await allClosed();
  assert.equal((await peerOf(alice, bob.user.id)).is_online, false);
});

test('with send-ack on, send_message answers {ok: true} and the message arrives through the socket', async () => {
  await allClosed();
  const { body: sync } = await api(server.url, 'GET', '/sync', { token: alice.tokens.access_token });
  const group = sync.chats.find((c) => c.chat.type === 'group');
  const aliceSocket = await openSocket(server.url, alice.tokens.access_token);
  await server.control('send-ack', { on: true });
  const sent = await api(server.url, 'POST', `/chats/${group.chat.id}/messages`, { token: alice.tokens.access_token, body: { text: 'только сокет' } });
  await server.control('send-ack', { on: false });
  assert.deepEqual(sent.body, { ok: true });
  assert.equal((await nextOfType(aliceSocket, 'message.new')).text, 'только сокет');
  aliceSocket.ws.close();
});

test('with bare poll pushes on, a new poll is announced without its options, which its answer and the list hold', async () => {
  await allClosed();
  const { body: sync } = await api(server.url, 'GET', '/sync', { token: alice.tokens.access_token });
  const group = sync.chats.find((c) => c.chat.type === 'group');
  const bobSocket = await openSocket(server.url, bob.tokens.access_token);
  const create = () =>
    api(server.url, 'POST', `/chats/${group.chat.id}/polls`, { token: alice.tokens.access_token, body: { question: 'Когда?', options: ['Утром', 'Вечером'] } });
  await server.control('polls/bare-push', { on: true });
  const bare = await create();
  await server.control('polls/bare-push', { on: false });
  const pushed = await nextOfType(bobSocket, 'message.new');
  assert.equal(pushed.id, bare.body.id);
  assert.equal(pushed.text, '📊 Когда?');
  assert.equal(pushed.poll, undefined);
  assert.equal(bare.body.poll.options.length, 2);
  const { body: page } = await api(server.url, 'GET', `/chats/${group.chat.id}/messages`, { token: bob.tokens.access_token });
  assert.equal(page.messages.find((m) => m.id === bare.body.id).poll.options.length, 2);

  const whole = await create();
  const next = await nextOfType(bobSocket, 'message.new');
  assert.equal(next.id, whole.body.id);
  assert.equal(next.poll.options.length, 2);
  bobSocket.ws.close();
});

test('the socket URL is logged without its token', async () => {
  const { requests } = await server.control('requests?path=/api/v1/ws');
  assert.ok(requests.length > 0);
  assert.ok(requests.every((r) => r.query === 'access_token=[redacted]'));
});

test('a socket that stops answering pings is dropped and its user goes offline; one that answers stays', { timeout: 60_000 }, async () => {
  const quick = await startDevServer({ demo: true, wsPing: 0.1, wsPongTimeout: 0.5 });
  try {
    const [a, b] = [await login(quick.url, 'alice', 'alice12345'), await login(quick.url, 'bob', 'bob12345')];
    const healthy = await openSocket(quick.url, a.tokens.access_token);
    let pings = 0;
    healthy.ws.on('ping', () => {
      pings += 1;
    });
    // A process that was stopped: its socket stays open with no close and no reset, and nothing answers.
    const frozen = await openSocket(quick.url, b.tokens.access_token, { autoPong: false });
    assert.equal((await nextOfType(healthy, 'presence.update')).is_online, true);
    await frozen.closed;
    const offline = await nextOfType(healthy, 'presence.update');
    assert.deepEqual([offline.user_id, offline.is_online], [b.user.id, false]);
    await eventually(() => pings >= 10, 'ten pings answered');
    const { connections } = await quick.control('ws');
    assert.deepEqual(connections.map((c) => c.user_id), [a.user.id]);
    healthy.ws.close();
  } finally {
    await quick.stop();
  }
});
