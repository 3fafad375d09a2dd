import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { totpCode } from '../lib/auth/otp.js';
import { startDevServer } from '../testing/start.js';
import { api, login } from '../testing/client.js';

const SECRET = 'JBSWY3DPEHPK3PXP';
let server;
before(async () => {
  server = await startDevServer({ demo: true });
});
after(() => server.stop());

test('totp codes match the RFC 6238 SHA-1 vectors', () => {
  const secret = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ'; // "12345678901234567890"
  for (const [seconds, code] of [[59, '287082'], [1111111109, '081804'], [2000000000, '279037']]) {
    assert.equal(totpCode(secret, seconds * 1000), code);
  }
});

test('registration checks and reserves the user name', async () => {
  const body = { username: 'newbie', password: 'secret123', first_name: 'Новичок', last_name: '', avatar_url: '' };
  const created = await api(server.url, 'POST', '/auth/register', { body });
  assert.equal(created.status, 200);
  assert.equal(created.body.user.username, 'newbie');
  assert.ok(created.body.tokens.access_token && created.body.tokens.refresh_token);

  const cases = [
    { name: 'taken', username: 'Newbie', status: 200, available: false },
    { name: 'free', username: 'someone.else', status: 200, available: true },
    { name: 'invalid', username: 'a b', status: 400, code: 'invalid_input' },
  ];
  for (const c of cases) {
    const reply = await api(server.url, 'GET', `/auth/username-available?username=${c.username.replace(' ', '+')}`);
    assert.equal(reply.status, c.status, c.name);
    if (c.code) assert.equal(reply.body.error.code, c.code, c.name);
    else assert.equal(reply.body.available, c.available, c.name);
  }
  const again = await api(server.url, 'POST', '/auth/register', { body });
  assert.equal(again.body.error.code, 'username_taken');
});

test('password sign-in refuses wrong credentials', async () => {
  const reply = await api(server.url, 'POST', '/auth/login', { body: { username: 'demo', password: 'wrong' } });
  assert.equal(reply.status, 401);
  assert.equal(reply.body.error.code, 'invalid_credentials');
});

test('two-factor sign-in needs the challenge and a current code', async () => {
  const credentials = { username: 'secure', password: 'secure12345' };
  const demand = await api(server.url, 'POST', '/auth/login', { body: credentials });
  assert.equal(demand.status, 403);
  assert.equal(demand.body.totp_required, true);
  const challenge = demand.body.login_challenge;

  const wrong = await api(server.url, 'POST', '/auth/login', { body: { ...credentials, totp_code: '000000', login_challenge: challenge } });
  assert.equal(wrong.status, 403);
  assert.equal(wrong.body.error.code, 'totp_invalid');

  const noChallenge = await api(server.url, 'POST', '/auth/login', { body: { ...credentials, totp_code: totpCode(SECRET) } });
  assert.equal(noChallenge.status, 403);

  // The web page sends camelCase copies of the same fields.
  const signedIn = await login(server.url, 'secure', 'secure12345', { totpCode: ` ${totpCode(SECRET)} `, loginChallenge: challenge });
  assert.equal(signedIn.user.username, 'secure');
});

test('two-factor can be set up, confirmed and switched off', async () => {
  const { tokens } = await login(server.url, 'bob', 'bob12345');
  const token = tokens.access_token;
  const { body: setup } = await api(server.url, 'POST', '/auth/totp/setup', { token });
  assert.equal((await api(server.url, 'POST', '/auth/totp/confirm', { token, body: { code: '123' } })).body.error.code, 'totp_invalid');
  assert.equal((await api(server.url, 'POST', '/auth/totp/confirm', { token, body: { code: totpCode(setup.secret) } })).status, 200);
  assert.equal((await api(server.url, 'GET', '/auth/totp/status', { token })).body.enabled, true);
  assert.equal((await api(server.url, 'POST', '/auth/login', { body: { username: 'bob', password: 'bob12345' } })).status, 403);
  assert.equal((await api(server.url, 'POST', '/auth/totp/disable', { token, body: { code: totpCode(setup.secret) } })).status, 200);
  assert.equal((await api(server.url, 'GET', '/auth/totp/status', { token })).body.enabled, false);
});

test('a friend invite makes a guest that confirms into a regular account', async () => {
  const inviter = await login(server.url, 'alice', 'alice12345');
  const { body: invite } = await api(server.url, 'POST', '/auth/friend-invite', { token: inviter.tokens.access_token, body: {} });
  assert.match(invite.url, /\/invite\/[0-9a-f]{32}$/);

  const guest = await api(server.url, 'POST', '/auth/friend-invite/redeem', { body: { token: invite.token, clientDeviceId: 'guest-pc' } });
  assert.equal(guest.body.user.profile_extra.account_origin, 'friend_invite');
  assert.equal((await api(server.url, 'POST', '/auth/friend-invite/redeem', { body: { token: invite.token } })).body.error.code, 'invite_used');

  const guestToken = guest.body.tokens.access_token;
  const confirmed = await api(server.url, 'POST', '/auth/guest/confirm', {
    token: guestToken,
    body: { username: 'friend', password: 'friend123', first_name: 'Друг', last_name: '' },
  });
  assert.equal(confirmed.status, 200);
  assert.equal(confirmed.body.user.id, guest.body.user.id);
  assert.deepEqual(Object.keys(confirmed.body.user.profile_extra), ['invited_by']);
  assert.equal((await api(server.url, 'GET', '/sync', { token: guestToken })).status, 401);
  assert.equal((await login(server.url, 'friend', 'friend123')).user.id, guest.body.user.id);

  const status = await api(server.url, 'GET', '/auth/friend-invite', { token: inviter.tokens.access_token });
  assert.equal(status.body.invite_count, 1);
});
