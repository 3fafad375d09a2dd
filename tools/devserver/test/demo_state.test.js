import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, eventually, login, nextOfType, openSocket } from '../testing/client.js';

const dir = mkdtempSync(path.join(tmpdir(), 'devserver-state-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const desktop = { client_device_id: 'desk-1', device_name: 'Linux PC', platform: 'windows', device_type: 'Linux PC' };

async function qrSignIn(url) {
  const { body: created } = await api(url, 'POST', '/auth/qr/create', { body: desktop });
  return eventually(async () => {
    const reply = (await api(url, 'GET', `/auth/qr/poll?token=${created.token}`)).body;
    return reply.status === 'approved' && reply;
  }, 'the demo approval');
}

test('a demo run with a state file finds the last run signed in, on the same address, with its messages', async () => {
  const stateFile = path.join(dir, 'kept.state');
  const first = await startDevServer({ demo: true, stateFile });
  const signedIn = await qrSignIn(first.url);
  const token = signedIn.tokens.access_token;
  const { chats } = (await api(first.url, 'GET', '/chats', { token })).body;
  const chatId = chats[0].chat.id;
  const sent = await api(first.url, 'POST', `/chats/${chatId}/messages`, { token, body: { text: 'до завтра', reply_to_id: null } });
  assert.equal(sent.status, 201);
  await first.stop();

  const second = await startDevServer({ demo: true, stateFile });
  try {
    assert.equal(second.url, first.url);
    const again = await api(second.url, 'GET', `/chats/${chatId}/messages`, { token });
    assert.equal(again.status, 200);
    assert.ok(JSON.stringify(again.body).includes('до завтра'));
    // Not seeded a second time on top of what was kept.
    assert.equal((await api(second.url, 'GET', '/chats', { token })).body.chats.length, chats.length);
    const renewed = await api(second.url, 'POST', '/auth/refresh', { body: { refresh_token: signedIn.tokens.refresh_token } });
    assert.equal(renewed.status, 200);
  } finally {
    await second.stop();
  }
});

test('a call ringing across a restart, answered and ended after it, leaves its record with the duration', { timeout: 30_000 }, async () => {
  const stateFile = path.join(dir, 'ringing.state');
  const first = await startDevServer({ demo: true, stateFile });
  const [alice, bob] = [await login(first.url, 'alice', 'alice12345'), await login(first.url, 'bob', 'bob12345')];
  const signal = (url, from, to, type, payload = {}) =>
    api(url, 'POST', '/calls/signal', { token: from.tokens.access_token, body: { target_user_id: to.user.id, call_id: 'across', type, payload } });
  assert.equal((await signal(first.url, alice, bob, 'offer', { livekit: true })).status, 200);
  await first.stop();

  const second = await startDevServer({ demo: true, stateFile });
  try {
    const watching = await openSocket(second.url, alice.tokens.access_token);
    await signal(second.url, bob, alice, 'answer', { livekit: true });
    await signal(second.url, alice, bob, 'end', { livekit: true, duration_ms: 1500 });
    const message = await nextOfType(watching, 'message.new');
    const record = JSON.parse(message.text.slice('[[call]]'.length));
    assert.deepEqual([record.call_id, record.caller_id, record.callee_id, record.status], ['across', alice.user.id, bob.user.id, 'ended']);
    assert.ok(Date.parse(record.started_at) > 0 && Number.isInteger(record.duration_ms) && record.duration_ms >= 0);
    watching.ws.close();
  } finally {
    await second.stop();
  }
});

test('a damaged state file starts the demo afresh and says so', async () => {
  const stateFile = path.join(dir, 'damaged.state');
  writeFileSync(stateFile, 'not a state');
  const lines = [];
  const server = await startDevServer({ demo: true, stateFile, onOutput: (line) => lines.push(line) });
  try {
    assert.equal((await qrSignIn(server.url)).user.username, 'demo');
    assert.ok(lines.some((line) => line.includes('is damaged')));
  } finally {
    await server.stop();
  }
});

test('the demo approves the next QR code as the named account, then as the demo user again', async () => {
  const server = await startDevServer({ demo: true });
  try {
    await assert.rejects(server.control('demo/qr-user', { username: 'nobody' }), /404/);
    assert.deepEqual(await server.control('demo/qr-user', { username: 'alice' }), { username: 'alice' });
    assert.equal((await qrSignIn(server.url)).user.username, 'alice');
    assert.equal((await qrSignIn(server.url)).user.username, 'demo');
  } finally {
    await server.stop();
  }
});
