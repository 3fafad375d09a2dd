// The fake conference's signalling over real sockets, spoken as the conference SDK speaks it:
// binary SignalRequest/SignalResponse messages, the join request packed into the socket URL.
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import {
  AddTrackRequest,
  DisconnectReason,
  JoinRequest,
  LeaveRequest,
  LeaveRequest_Action,
  ParticipantInfo_State,
  Ping,
  SignalRequest,
  SignalResponse,
  TrackSource,
  TrackType,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
} from '@livekit/protocol';
import WebSocket from 'ws';
import { api, login } from '../testing/client.js';
import { startDevServer } from '../testing/start.js';

let server;
const users = {};

before(async () => {
  server = await startDevServer({ demo: true });
  for (const [name, password] of [['demo', 'demo12345'], ['alice', 'alice12345']]) {
    const { tokens, user } = await login(server.url, name, password);
    users[name] = { id: user.id, session: tokens.access_token };
  }
});
after(() => server.stop());

async function roomToken(name, callId) {
  const reply = await api(server.url, 'POST', '/calls/livekit/token', { token: users[name].session, body: { call_id: callId } });
  return reply.body.token;
}

const joinParam = (gzip, fields = {}) => {
  const bytes = new JoinRequest(fields).toBinary();
  const wrapped = new WrappedJoinRequest({
    compression: gzip ? WrappedJoinRequest_Compression.GZIP : WrappedJoinRequest_Compression.NONE,
    joinRequest: gzip ? gzipSync(bytes) : bytes,
  });
  return Buffer.from(wrapped.toBinary()).toString('base64url');
};

const signalUrl = (query, path = '/livekit/rtc/v1') => `${server.url.replace('http', 'ws')}${path}?${new URLSearchParams(query)}`;

/** Opens a signalling socket; resolves with its message queue, or with the refused handshake's status and text. */
function connect(query, path) {
  const ws = new WebSocket(signalUrl(query, path));
  const messages = [];
  const waiters = [];
  ws.on('message', (data) => {
    messages.push(SignalResponse.fromBinary(new Uint8Array(data)).message);
    while (waiters.length && messages.length) waiters.shift()(messages.shift());
  });
  const closed = new Promise((resolve) => ws.on('close', resolve));
  const next = () => (messages.length ? Promise.resolve(messages.shift()) : new Promise((resolve) => waiters.push(resolve)));
  async function nextOf(kind) {
    for (;;) {
      const message = await next();
      if (message.case === kind) return message.value;
    }
  }
  const send = (message) => ws.send(new SignalRequest({ message }).toBinary());
  return new Promise((resolve) => {
    ws.on('open', () => resolve({ ws, next, nextOf, send, closed }));
    ws.on('unexpected-response', (_req, res) => {
      let text = '';
      res.on('data', (chunk) => (text += chunk));
      res.on('end', () => resolve({ refused: res.statusCode, text }));
    });
    ws.on('error', () => {});
  });
}

const join = async (name, callId, gzip = true) => connect({ access_token: await roomToken(name, callId), join_request: joinParam(gzip) });
const validate = async (token) => {
  const response = await fetch(`${server.url}/livekit/rtc/v1/validate?access_token=${encodeURIComponent(token)}`);
  return { status: response.status, text: await response.text() };
};

test('two users meet in the room of their call and follow each other in, with tracks, and out', async () => {
  const demo = await join('demo', 'call-meet');
  const joined = await demo.nextOf('join');
  assert.deepEqual(
    { room: joined.room.name, identity: joined.participant.identity, others: joined.otherParticipants.length, protocol: joined.serverInfo.protocol },
    { room: 'call-meet', identity: users.demo.id, others: 0, protocol: 18 },
  );
  const alice = await join('alice', 'call-meet', false);
  const aliceJoined = await alice.nextOf('join');
  assert.deepEqual(aliceJoined.otherParticipants.map((p) => p.identity), [users.demo.id]);
  const arrived = (await demo.nextOf('update')).participants[0];
  assert.deepEqual({ identity: arrived.identity, state: arrived.state }, { identity: users.alice.id, state: ParticipantInfo_State.ACTIVE });

  alice.send({ case: 'addTrack', value: new AddTrackRequest({ cid: 'mic-1', name: 'mic', type: TrackType.AUDIO, source: TrackSource.MICROPHONE }) });
  const published = await alice.nextOf('trackPublished');
  assert.equal(published.cid, 'mic-1');
  assert.match(published.track.sid, /^TR_/);
  alice.send({ case: 'pingReq', value: new Ping({ timestamp: 1234n }) });
  assert.equal((await alice.nextOf('pongResp')).lastPingTimestamp, 1234n);

  // Someone else in another call's room is not seen here.
  const elsewhere = await join('demo', 'call-other');
  await elsewhere.nextOf('join');

  alice.send({ case: 'leave', value: new LeaveRequest({ reason: DisconnectReason.CLIENT_INITIATED }) });
  await alice.closed;
  const left = (await demo.nextOf('update')).participants[0];
  assert.deepEqual({ identity: left.identity, state: left.state }, { identity: users.alice.id, state: ParticipantInfo_State.DISCONNECTED });
  const rooms = (await server.control('conference')).rooms.map((r) => [r.room, r.participants.length]).sort();
  assert.deepEqual(rooms, [['call-meet', 1], ['call-other', 1]]);
  demo.ws.close();
  elsewhere.ws.close();
  await Promise.all([demo.closed, elsewhere.closed]);
});

test('the same user joining again replaces the earlier socket; a cut participant vanishes without a leave', async () => {
  const first = await join('demo', 'call-again');
  await first.nextOf('join');
  const alice = await join('alice', 'call-again');
  await alice.nextOf('join');
  const second = await join('demo', 'call-again');
  await second.nextOf('join');
  assert.equal((await first.nextOf('leave')).reason, DisconnectReason.DUPLICATE_IDENTITY);
  await first.closed;

  assert.deepEqual(await server.control('conference/cut', { identity: users.alice.id }), { cut: 1 });
  await alice.closed;
  for (;;) {
    const update = (await second.nextOf('update')).participants[0];
    if (update.identity === users.alice.id && update.state === ParticipantInfo_State.DISCONNECTED) break;
  }
  second.ws.close();
  await second.closed;

  // A participant's state ends with its socket: a resume is told to join again from the start.
  const resume = await connect({ access_token: await roomToken('alice', 'call-again'), join_request: joinParam(true, { reconnect: true, participantSid: 'PA_gone' }) });
  const leave = await resume.nextOf('leave');
  assert.deepEqual({ action: leave.action, canReconnect: leave.canReconnect }, { action: LeaveRequest_Action.RECONNECT, canReconnect: true });
  await resume.closed;
});

test('refused sockets and what the validation then answers', async () => {
  const token = await roomToken('demo', 'call-refused');
  const foreign = token.slice(0, -4) + (token.endsWith('AAAA') ? 'BBBB' : 'AAAA');
  const cases = [
    { what: 'an altered token', query: { access_token: foreign, join_request: joinParam(true) }, refused: 401, validation: [401, 'invalid token'] },
    { what: 'no join request', query: { access_token: token }, refused: 400, validation: [200, 'success'] },
    { what: 'a join request that is not one', query: { access_token: token, join_request: 'bm90IGEgam9pbg' }, refused: 400, validation: [200, 'success'] },
    { what: 'the older signalling path', query: { access_token: token }, path: '/livekit/rtc', refused: 404 },
  ];
  for (const c of cases) {
    const socket = await connect(c.query, c.path);
    assert.equal(socket.refused, c.refused, c.what);
    if (c.validation) assert.deepEqual(Object.values(await validate(c.query.access_token)), c.validation, c.what);
  }

  await server.control('conference', { refuse: 2, validation: { status: 401, text: 'unauthenticated' } });
  assert.equal((await join('demo', 'call-refused')).refused, 503);
  assert.deepEqual(await validate(token), { status: 401, text: 'unauthenticated' });
  assert.equal((await join('alice', 'call-refused')).refused, 503);
  const third = await join('demo', 'call-refused');
  await third.nextOf('join');
  third.ws.close();
  await server.control('conference', { validation: null });

  await server.control('conference', { enabled: false });
  try {
    assert.equal((await api(server.url, 'GET', '/app/livekit')).body.enabled, false);
    assert.equal((await join('demo', 'call-refused')).refused, 503);
    assert.equal((await validate(token)).status, 503);
  } finally {
    await server.control('conference', { enabled: true });
  }
  assert.equal((await api(server.url, 'GET', '/app/livekit')).body.enabled, true);
  const outcomes = (await server.control('conference')).sockets.filter((s) => s.room === 'call-refused').map((s) => s.outcome);
  assert.deepEqual(outcomes, ['bad_request', 'bad_request', 'refused', 'refused', 'joined', 'off']);
});

test('messages that are not requests are ignored and the socket stays', async () => {
  const demo = await join('demo', 'call-noise');
  await demo.nextOf('join');
  demo.ws.send('{"offer":1}');
  demo.ws.send(Buffer.from([0xff, 0xff, 0xff]));
  demo.send({ case: 'pingReq', value: new Ping({ timestamp: 7n }) });
  assert.equal((await demo.nextOf('pongResp')).lastPingTimestamp, 7n);
  demo.ws.close();
  await demo.closed;
});

test('controls refuse malformed settings', async () => {
  for (const body of [{ enabled: 'yes' }, { refuse: -1 }, { refuse: 1.5 }, { validation: { status: 99, text: 'x' } }, { validation: { status: 401 } }, { refuseIdentity: 5 }]) {
    await assert.rejects(server.control('conference', body), /400/, JSON.stringify(body));
  }
  await assert.rejects(server.control('conference/cut', {}), /400/);
});
