import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, eventually, login, openSocket } from '../testing/client.js';

let server;
let ann;
let ben;
let users;
before(async () => {
  server = await startDevServer({});
  ({ users } = await server.control('seed', {
    users: [{ username: 'ann', password: 'ann12345' }, { username: 'ben', password: 'ben12345' }],
  }));
  ann = (await login(server.url, 'ann', 'ann12345')).tokens.access_token;
  ben = (await login(server.url, 'ben', 'ben12345')).tokens.access_token;
});
after(() => server.stop());

const as = (token) => (method, path, body) => api(server.url, method, path, { token, body });

async function nextOfType(socket, type) {
  for (;;) {
    const frame = JSON.parse(await socket.nextFrame());
    if (frame.type === type) return frame.payload;
  }
}

test('a signal reaches the target with the authenticated sender, whatever its payload claims', async () => {
  const socket = await openSocket(server.url, ben);
  const payloads = [
    [{ sdp: { type: 'offer', sdp: 'v=0' }, from_user_id: 'forged', call_id: 'other' }, { sdp: { type: 'offer', sdp: 'v=0' } }],
    [null, {}],
    ['text', {}],
    [[1, 2], {}],
  ];
  for (const [payload, kept] of payloads) {
    const reply = await as(ann)('POST', '/calls/signal', { target_user_id: users.ben, call_id: 'c1', type: 'offer', payload });
    assert.equal(reply.status, 200);
    assert.deepEqual(await nextOfType(socket, 'call.offer'), { ...kept, call_id: 'c1', from_user_id: users.ann });
  }
  socket.ws.close();
});

test('signals lacking a target, a call or a known type are refused', async () => {
  const bodies = [
    [{ call_id: 'c1', type: 'offer', payload: {} }, 400],
    [{ target_user_id: users.ben, call_id: ' ', type: 'offer', payload: {} }, 400],
    [{ target_user_id: users.ben, call_id: 'c1', type: 'state', payload: {} }, 400],
    [{ target_user_id: 'nobody', call_id: 'c1', type: 'end', payload: {} }, 404],
  ];
  for (const [body, status] of bodies) assert.equal((await as(ann)('POST', '/calls/signal', body)).status, status, JSON.stringify(body));
  assert.equal((await api(server.url, 'POST', '/calls/signal', { body: bodies[0][0] })).status, 401);
});

test('a reported call state goes to the other members only, merged per user', async () => {
  const annSocket = await openSocket(server.url, ann);
  const benSocket = await openSocket(server.url, ben);
  await as(ann)('POST', '/calls/signal', { target_user_id: users.ben, call_id: 'c2', type: 'offer', payload: {} });
  await as(ann)('POST', '/calls/state', { call_id: 'c2', mic_muted: true });
  await as(ann)('POST', '/calls/state', { call_id: 'c2', screen_sharing: 'yes' });
  await nextOfType(benSocket, 'call.state');
  assert.deepEqual(await nextOfType(benSocket, 'call.state'), {
    call_id: 'c2',
    participants: { [users.ann]: { mic_muted: true, screen_sharing: false, screen_share_audio: false } },
  });
  await as(ben)('POST', '/calls/state', { call_id: 'c2', mic_muted: false });
  const seen = await nextOfType(annSocket, 'call.state');
  assert.equal(seen.participants[users.ben].mic_muted, false);
  assert.equal(seen.participants[users.ann].mic_muted, true);
  annSocket.ws.close();
  benSocket.ws.close();
});

test('a client log batch lands in the request log', async () => {
  const body = { call_id: 'c3', reason: 'failed', client_platform: 'web', lines: ['a', 'b'] };
  assert.equal((await as(ann)('POST', '/calls/client-log', body)).status, 200);
  assert.equal((await as(ann)('POST', '/calls/client-log', { call_id: 'c3' })).status, 400);
  const log = await server.control('requests', undefined, 'GET');
  assert.ok(JSON.stringify(log).includes('"lines":["a","b"]'));
});

test('a one-to-one call that ends leaves one call record in the pair\'s chat, for both sides', async () => {
  const annSocket = await openSocket(server.url, ann);
  const benSocket = await openSocket(server.url, ben);
  const signal = (token, target, callId, type, payload = {}) =>
    as(token)('POST', '/calls/signal', { target_user_id: target, call_id: callId, type, payload });
  const cases = [
    { name: 'answered', steps: [[ann, 'offer', { call_kind: 'video' }], [ben, 'answer'], [ann, 'offer'], [ben, 'end'], [ann, 'end']], status: 'ended', kind: 'video' },
    { name: 'declined', steps: [[ann, 'offer'], [ben, 'reject', { busy: true }]], status: 'missed', kind: 'voice' },
    { name: 'cancelled', steps: [[ann, 'offer'], [ann, 'end']], status: 'cancelled', kind: 'voice' },
  ];
  for (const c of cases) {
    const callId = `rec-${c.name}`;
    for (const [token, type, payload] of c.steps) {
      assert.equal((await signal(token, token === ann ? users.ben : users.ann, callId, type, payload)).status, 200, c.name);
    }
    const seen = [await nextOfType(annSocket, 'message.new'), await nextOfType(benSocket, 'message.new')];
    for (const message of seen) {
      assert.equal(message.sender_id, users.ann, c.name);
      assert.ok(message.text.startsWith('[[call]]'), c.name);
      const record = JSON.parse(message.text.slice('[[call]]'.length));
      assert.deepEqual(
        { call_id: record.call_id, caller_id: record.caller_id, callee_id: record.callee_id, status: record.status, kind: record.kind },
        { call_id: callId, caller_id: users.ann, callee_id: users.ben, status: c.status, kind: c.kind },
        c.name,
      );
      assert.equal(record.started_at !== undefined, c.status === 'ended', c.name);
      assert.ok(Number.isInteger(record.duration_ms) && record.duration_ms >= 0, c.name);
    }
    assert.equal(seen[0].id, seen[1].id, c.name);
  }
  const { body: list } = await as(ben)('GET', '/chats');
  const direct = list.chats.filter((s) => s.chat.type === 'direct' && s.peer?.id === users.ann);
  assert.equal(direct.length, 1);
  const { body: history } = await as(ben)('GET', `/chats/${direct[0].chat.id}/messages`);
  assert.equal(history.messages.filter((m) => m.text.startsWith('[[call]]')).length, cases.length);
  annSocket.ws.close();
  benSocket.ws.close();
});

/** The offers a socket was sent before a marker pushed now, by call id (earlier tests leave calls ringing too). */
async function ringsOf(socket, username) {
  await server.control('ws/push', { username, type: 'marker', payload: {} });
  const offers = {};
  for (;;) {
    const frame = JSON.parse(await socket.nextFrame());
    if (frame.type === 'marker') return offers;
    if (frame.type === 'call.offer') offers[frame.payload.call_id] = frame.payload;
  }
}

test('a call still ringing reaches the callee\'s sockets that open while it rings, and none once it is answered or ended', async () => {
  const signal = (token, target, callId, type, payload = {}) =>
    as(token)('POST', '/calls/signal', { target_user_id: target, call_id: callId, type, payload });
  const annSocket = await openSocket(server.url, ann);
  // Placed while the callee had no socket open.
  await signal(ann, users.ben, 'gap-1', 'offer', { livekit: true, call_kind: 'voice' });
  await signal(ann, users.ben, 'gap-2', 'offer', { livekit: true });
  await signal(ann, users.ben, 'gap-2', 'end', { duration_ms: 0 });
  const first = await openSocket(server.url, ben);
  const rung = await ringsOf(first, 'ben');
  assert.deepEqual(rung['gap-1'], { livekit: true, call_kind: 'voice', call_id: 'gap-1', from_user_id: users.ann });
  assert.equal(rung['gap-2'], undefined);
  // A second device that opens later rings too; once answered, a socket that opens gets no ring.
  const second = await openSocket(server.url, ben);
  assert.ok((await ringsOf(second, 'ben'))['gap-1']);
  await signal(ben, users.ann, 'gap-1', 'answer');
  const third = await openSocket(server.url, ben);
  assert.equal((await ringsOf(third, 'ben'))['gap-1'], undefined);
  await signal(ben, users.ann, 'gap-1', 'end', { duration_ms: 1000 });

  // A caller who went (every socket closed) rings nobody who connects afterwards.
  await signal(ann, users.ben, 'gap-3', 'offer', { livekit: true });
  annSocket.ws.close();
  await eventually(async () => (await server.control('ws')).connections.every((c) => c.user_id !== users.ann), "the caller's socket closed");
  const fourth = await openSocket(server.url, ben);
  assert.equal((await ringsOf(fourth, 'ben'))['gap-3'], undefined);
  await signal(ann, users.ben, 'gap-3', 'end');
  for (const socket of [first, second, third, fourth]) socket.ws.close();
});
