import assert from 'node:assert/strict';
import { test } from 'node:test';
import { api, openSocket } from '../testing/client.js';
import { demoSession } from '../testing/demo_session.js';

const demo = demoSession();

test('conference settings are public; ICE servers, tokens and statistics need a session', async () => {
  const cases = [
    { method: 'GET', path: '/app/livekit', public: true },
    { method: 'GET', path: '/app/jitsi', public: true },
    { method: 'GET', path: '/app/webrtc' },
    { method: 'GET', path: '/stats/runtime' },
    { method: 'POST', path: '/calls/livekit/token', body: { call_id: 'c1' } },
    { method: 'POST', path: '/calls/jitsi/token', body: { call_id: 'c1' } },
  ];
  for (const c of cases) {
    const anonymous = await api(demo.url, c.method, c.path, { body: c.body });
    assert.equal(anonymous.status, c.public ? 200 : 401, c.path);
    if (!c.public) assert.equal(anonymous.body.error.code, 'unauthorized', c.path);
    assert.equal((await api(demo.url, c.method, c.path, { token: demo.token, body: c.body })).status, 200, c.path);
  }
});

test('the settings point at this server: its own conference on, Jitsi off', async () => {
  const { host } = new URL(demo.url);
  assert.deepEqual((await api(demo.url, 'GET', '/app/livekit')).body, { enabled: true, url: `ws://${host}/livekit` });
  assert.deepEqual((await api(demo.url, 'GET', '/app/jitsi')).body, { enabled: false, domain: host, call_provider: 'legacy' });

  const { ice_servers: servers } = (await api(demo.url, 'GET', '/app/webrtc', { token: demo.token })).body;
  assert.ok(servers.length > 0);
  for (const entry of servers) {
    assert.ok(entry.urls.every((url) => /^(stun|turn):127\.0\.0\.1:\d+/.test(url)), JSON.stringify(entry));
    if (entry.urls[0].startsWith('turn:')) assert.ok(entry.username && entry.credential);
  }
});

test('token requests need a call id that is not blank', async () => {
  for (const path of ['/calls/livekit/token', '/calls/jitsi/token']) {
    for (const body of [{}, { call_id: '' }, { call_id: ' \t' }, { call_id: 7 }, { peer_user_id: 'u2' }]) {
      const reply = await api(demo.url, 'POST', path, { token: demo.token, body });
      assert.equal(reply.status, 400, `${path} ${JSON.stringify(body)}`);
      assert.equal(reply.body.error.code, 'invalid_input');
    }
  }
});

test('tokens answer their room: one per call, or one per group whatever the call', async () => {
  const { host } = new URL(demo.url);
  const livekit = (await api(demo.url, 'POST', '/calls/livekit/token', { token: demo.token, body: { call_id: 'c1', peer_user_id: 'u2' } })).body;
  assert.equal(livekit.url, `ws://${host}/livekit`);
  const claims = JSON.parse(Buffer.from(livekit.token.split('.')[1], 'base64url').toString());
  assert.equal(claims.video.room, 'c1');
  const me = (await api(demo.url, 'GET', '/users/me', { token: demo.token })).body;
  assert.equal(claims.sub, me.id);

  const jitsi = async (body) => (await api(demo.url, 'POST', '/calls/jitsi/token', { token: demo.token, body })).body;
  const first = await jitsi({ call_id: 'c1' });
  assert.equal(first.domain, host);
  assert.match(first.jwt, /^fake-jitsi-/);
  assert.equal((await jitsi({ call_id: 'c1', moderator: true })).room, first.room);
  assert.notEqual((await jitsi({ call_id: 'c2' })).room, first.room);
  const group = await jitsi({ call_id: 'c1', group_chat_id: 'g1' });
  assert.notEqual(group.room, first.room);
  assert.equal((await jitsi({ call_id: 'c9', group_chat_id: 'g1' })).room, group.room);
});

test('runtime statistics are figures of this process and its open sockets', async () => {
  const socket = await openSocket(demo.url, demo.token);
  const stats = (await api(demo.url, 'GET', '/stats/runtime', { token: demo.token })).body;
  socket.ws.close();
  for (const key of ['cpu_percent', 'memory_mb', 'memory_sys_mb', 'disk_free_mb', 'disk_total_mb', 'uptime_sec']) {
    assert.ok(Number.isFinite(stats[key]) && stats[key] >= 0, key);
  }
  assert.ok(stats.memory_mb > 0 && stats.memory_mb < stats.memory_sys_mb);
  assert.ok(stats.disk_free_mb <= stats.disk_total_mb);
  assert.equal(stats.websocket_connections, 1);
  assert.equal(stats.active_users, 1);
});

test('the ICE server list can be set: as it stands, for a coturn by its shared secret, and back', async () => {
  const { createHmac } = await import('node:crypto');
  const control = (body) => demo.control('webrtc', body);
  const webrtc = async () => (await api(demo.url, 'GET', '/app/webrtc', { token: demo.token })).body;
  try {
    for (const reply of [{}, { ice_servers: null }, { ice_servers: [] }, 'not an object']) {
      await control({ reply });
      assert.deepEqual(await webrtc(), reply);
    }
    await assert.rejects(control({ turn: { host: '10.77.0.1' } }), /400/);
    await control({ turn: { host: '10.77.0.1:3478', secret: 's3cret' } });
    const [stun, turn] = (await webrtc()).ice_servers;
    assert.deepEqual(stun.urls, ['stun:10.77.0.1:3478']);
    assert.deepEqual(turn.urls, ['turn:10.77.0.1:3478?transport=udp', 'turn:10.77.0.1:3478?transport=tcp']);
    const [expiry, user] = turn.username.split(':');
    assert.ok(Number(expiry) > Date.now() / 1000 && user.length > 0);
    assert.equal(turn.credential, createHmac('sha1', 's3cret').update(turn.username).digest('base64'));
  } finally {
    await control({});
  }
  assert.ok((await webrtc()).ice_servers[0].urls[0].startsWith('stun:127.0.0.1'));
});
