import assert from 'node:assert/strict';
import { test } from 'node:test';
import { api, login } from '../testing/client.js';
import { demoSession } from '../testing/demo_session.js';

const demo = demoSession();

test('the next N matching requests fail with the injected status', async () => {
  await demo.control('fail', { status: 500, count: 2, path: '/sync' });
  const statuses = [];
  for (let i = 0; i < 3; i += 1) statuses.push((await api(demo.url, 'GET', '/sync', { token: demo.token })).status);
  assert.deepEqual(statuses, [500, 500, 200]);

  await demo.control('fail', { status: 401, path: '/auth/friend-invite' });
  const other = await api(demo.url, 'GET', '/sync', { token: demo.token });
  const injected = await api(demo.url, 'GET', '/auth/friend-invite', { token: demo.token });
  assert.equal(other.status, 200);
  assert.deepEqual([injected.status, injected.body.error.code], [401, 'unauthorized']);
});

test('skip lets that many matching requests pass before the failure', async () => {
  await demo.control('fail', { status: 500, skip: 1, path: '/sync' });
  const statuses = [];
  for (let i = 0; i < 3; i += 1) statuses.push((await api(demo.url, 'GET', '/sync', { token: demo.token })).status);
  assert.deepEqual(statuses, [200, 500, 200]);
  await assert.rejects(demo.control('fail', { skip: -1 }), /400/);
});

test('match holds a rule for the request whose body has those members', async () => {
  await demo.control('fail', { status: 500, path: '/calls/signal', match: { type: 'offer' } });
  // Blank targets: a request the rule lets pass is refused by the server itself.
  const statuses = [];
  for (const type of ['ice', 'offer', 'offer']) {
    statuses.push((await api(demo.url, 'POST', '/calls/signal', { token: demo.token, body: { type, target_user_id: '', call_id: '' } })).status);
  }
  assert.deepEqual(statuses, [400, 500, 400]);
  await assert.rejects(demo.control('fail', { match: 'offer' }), /400/);
});

test('injected replies can drop the connection, stop half-way or carry a raw page', async () => {
  await demo.control('fail', { mode: 'drop' });
  await assert.rejects(fetch(`${demo.url}/api/v1/sync`));

  await demo.control('fail', { mode: 'truncate', body: { long: 'x'.repeat(100) } });
  await assert.rejects(async () => (await fetch(`${demo.url}/api/v1/sync`)).text());

  await demo.control('fail', { status: 502, body: '<html>Bad Gateway</html>' });
  const page = await fetch(`${demo.url}/api/v1/sync`);
  assert.equal(page.status, 502);
  assert.equal(page.headers.get('content-type'), 'text/html');
  assert.equal(await page.text(), '<html>Bad Gateway</html>');
});

test('a failure after the server acted: the message exists, and its resend by local id finds it', async () => {
  const { body: sync } = await api(demo.url, 'GET', '/sync', { token: demo.token });
  const chatId = sync.chats.find((c) => c.chat.type === 'group').chat.id;
  const body = { text: 'дошло, но ответ потерян', client_local_id: 'local:after-1' };
  await demo.control('fail', { status: 504, after: true, path: `/chats/${chatId}/messages`, method: 'POST' });
  const lost = await api(demo.url, 'POST', `/chats/${chatId}/messages`, { token: demo.token, body });
  assert.equal(lost.status, 504);
  const again = await api(demo.url, 'POST', `/chats/${chatId}/messages`, { token: demo.token, body });
  const { body: history } = await api(demo.url, 'GET', `/chats/${chatId}/messages?limit=200`, { token: demo.token });
  assert.deepEqual(history.messages.filter((m) => m.text === body.text).map((m) => m.id), [again.body.id]);
});

test('a delayed request still gets its normal answer', async () => {
  await demo.control('delay', { ms: 50, count: 1 });
  assert.equal((await api(demo.url, 'GET', '/sync', { token: demo.token })).status, 200);
  assert.deepEqual(await demo.control('faults', undefined, 'DELETE'), { rules: 0 });
});

test('the request log shows what was sent, with credentials redacted', async () => {
  await demo.control('requests', undefined, 'DELETE');
  await api(demo.url, 'POST', '/chats/a+b%2Fc/messages', { token: demo.token, body: { text: 'hi' }, headers: { 'X-Client-Platform': 'desktop' } });
  await api(demo.url, 'GET', '/auth/username-available?username=a+b', {});
  const { requests } = await demo.control('requests');
  assert.equal(requests.length, 2);
  const [send, check] = requests;
  assert.equal(send.path, '/api/v1/chats/a+b%2Fc/messages');
  assert.equal(send.headers.authorization, 'Bearer [redacted]');
  assert.equal(send.headers['x-client-platform'], 'desktop');
  assert.deepEqual(send.body, { text: 'hi' });
  assert.equal(check.query, 'username=a+b');
  assert.deepEqual(check.params, { username: 'a b' });
  assert.equal(typeof send.connection, 'number');
  assert.equal(JSON.stringify(requests).includes(demo.token), false);

  const filtered = await demo.control(`requests?path=/api/v1/auth/username-available&since=${send.id}`);
  assert.deepEqual(filtered.requests.map((r) => r.id), [check.id]);
});

test('reset brings back the seeded state', async () => {
  await demo.control('seed', { users: [{ username: 'temporary', password: 'temp1234' }] });
  await demo.control('reset', {});
  assert.equal((await api(demo.url, 'GET', '/sync', { token: demo.token })).status, 401);
  assert.equal((await api(demo.url, 'POST', '/auth/login', { body: { username: 'temporary', password: 'temp1234' } })).status, 401);
  await login(demo.url, 'demo', 'demo12345');
});
