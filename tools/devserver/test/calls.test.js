import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, login, openSocket } from '../testing/client.js';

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
