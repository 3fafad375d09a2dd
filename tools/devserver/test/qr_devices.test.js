import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, eventually, login, openSocket } from '../testing/client.js';

let server;
before(async () => {
  server = await startDevServer({ demo: false });
  await server.control('seed', { users: [{ username: 'phone', password: 'phone123' }, { username: 'carol', password: 'carol123' }] });
});
after(() => server.stop());

const desktop = { client_device_id: 'desk-1', device_name: 'Linux PC', platform: 'windows', device_type: 'Linux PC' };

async function poll(token) {
  return (await api(server.url, 'GET', `/auth/qr/poll?token=${token}`)).body;
}

test('a QR login approved by a signed-in phone hands the tokens to one poll', async () => {
  const { body: created } = await api(server.url, 'POST', '/auth/qr/create', { body: desktop });
  assert.match(created.token, /^[0-9a-f]{32}$/);
  assert.equal(created.qr_url, `tarnivelkos://login?token=${created.token}`);
  assert.equal((await poll(created.token)).status, 'pending');

  const phone = await login(server.url, 'phone', 'phone123', { client_device_id: 'phone-1' });
  const signedOut = await api(server.url, 'POST', '/auth/qr/approve', { body: { token: created.token } });
  assert.equal(signedOut.status, 401);
  const approved = await api(server.url, 'POST', '/auth/qr/approve', { token: phone.tokens.access_token, body: { token: created.token } });
  assert.equal(approved.status, 200);

  const answer = await poll(created.token);
  assert.equal(answer.status, 'approved');
  assert.equal(answer.user.username, 'phone');
  assert.equal((await api(server.url, 'GET', '/sync', { token: answer.tokens.access_token })).status, 200);
  assert.equal((await poll(created.token)).status, 'consumed');

  const { body: devices } = await api(server.url, 'GET', '/devices?current_device_id=desk-1', { token: answer.tokens.access_token });
  const current = devices.devices.find((d) => d.is_current);
  assert.equal(current.device_name, 'Linux PC');
});

test('control calls approve or expire the newest pending QR login', async () => {
  const { body: first } = await api(server.url, 'POST', '/auth/qr/create', { body: desktop });
  await server.control('qr/expire', {});
  assert.equal((await poll(first.token)).status, 'expired');
  const phone = await login(server.url, 'phone', 'phone123');
  const late = await api(server.url, 'POST', '/auth/qr/approve', { token: phone.tokens.access_token, body: { token: first.token } });
  assert.equal(late.status, 410);

  const { body: second } = await api(server.url, 'POST', '/auth/qr/create', { body: desktop });
  assert.deepEqual(await server.control('qr/approve', { username: 'carol' }), { token: second.token, status: 'approved' });
  assert.equal((await poll(second.token)).user.username, 'carol');
  assert.equal((await api(server.url, 'GET', '/auth/qr/poll?token=unknown')).status, 404);
});

test('a sign-in on a new device alerts the others, which can revoke it', async () => {
  const laptop = await login(server.url, 'carol', 'carol123', { client_device_id: 'carol-laptop', device_name: 'Laptop' });
  const stranger = await login(server.url, 'carol', 'carol123', { clientDeviceId: 'carol-unknown', deviceName: 'Unknown' });
  const token = laptop.tokens.access_token;

  const { body: alerts } = await api(server.url, 'GET', '/devices/login-alerts?current_device_id=carol-laptop', { token });
  const alert = alerts.alerts.find((a) => a.client_device_id === 'carol-unknown');
  assert.equal(alert.device_name, 'Unknown');
  const own = await api(server.url, 'GET', '/devices/login-alerts?current_device_id=carol-unknown', { token: stranger.tokens.access_token });
  assert.equal(own.body.alerts.some((a) => a.client_device_id === 'carol-unknown'), false);

  assert.equal((await api(server.url, 'POST', `/devices/login-alerts/${alert.id}/revoke`, { token })).status, 200);
  assert.equal((await api(server.url, 'GET', '/sync', { token: stranger.tokens.access_token })).status, 401);
  const { body: history } = await api(server.url, 'GET', '/devices/login-history', { token });
  assert.equal(history.events[0].device_name, 'Unknown');
  assert.equal(history.events[0].is_trusted, false);
});

test('terminating a device ends its sessions but never the caller\'s own', async () => {
  const mine = await login(server.url, 'carol', 'carol123', { client_device_id: 'carol-desk' });
  const other = await login(server.url, 'carol', 'carol123', { client_device_id: 'carol-tablet' });
  const token = mine.tokens.access_token;
  const { body } = await api(server.url, 'GET', '/devices?current_device_id=carol-desk', { token });
  const byClient = Object.fromEntries(body.devices.map((d) => [d.client_device_id, d]));
  assert.equal(byClient['carol-desk'].can_terminate, false);

  const self = await api(server.url, 'POST', `/devices/${byClient['carol-desk'].id}/terminate?current_device_id=carol-desk`, { token });
  assert.equal(self.body.error.code, 'cannot_terminate_current');
  const tabletSocket = await openSocket(server.url, other.tokens.access_token);
  const deskSocket = await openSocket(server.url, token);
  const ended = await api(server.url, 'POST', `/devices/${byClient['carol-tablet'].id}/terminate?current_device_id=carol-desk`, { token });
  assert.equal(ended.status, 200);
  assert.equal(await tabletSocket.closed, 1008);
  assert.equal(deskSocket.ws.readyState, deskSocket.ws.OPEN);
  deskSocket.ws.close();
  assert.equal((await api(server.url, 'GET', '/sync', { token: other.tokens.access_token })).status, 401);
  const refresh = await api(server.url, 'POST', '/auth/refresh', { body: { refresh_token: other.tokens.refresh_token } });
  assert.equal(refresh.status, 401);
  assert.equal((await openSocket(server.url, other.tokens.access_token)).refusedWith, 401);
  // An encoded "/" stays inside its path segment.
  const encoded = await api(server.url, 'POST', '/devices/a%2Fb/terminate?current_device_id=x+y', { token });
  assert.equal(encoded.body.error.code, 'device_not_found');
});

test('demo mode approves a pending QR login as the demo user and says so', async () => {
  const lines = [];
  const demo = await startDevServer({ demo: true, onOutput: (line) => lines.push(line) });
  try {
    const { body: created } = await api(demo.url, 'POST', '/auth/qr/create', { body: desktop });
    const answer = await eventually(async () => {
      const reply = (await api(demo.url, 'GET', `/auth/qr/poll?token=${created.token}`)).body;
      return reply.status === 'approved' && reply;
    }, 'the demo approval');
    assert.equal(answer.user.username, 'demo');
    await eventually(() => lines.some((line) => line.includes('approved as "demo"')), 'the demo note');
    assert.equal(lines.join('\n').includes(created.token), false);
  } finally {
    await demo.stop();
  }
});
