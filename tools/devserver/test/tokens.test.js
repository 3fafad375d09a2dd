import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, login } from '../testing/client.js';

let server;
before(async () => {
  server = await startDevServer({ demo: true });
});
after(() => server.stop());

function jwtPayload(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
}

test('bearer checks answer 401 with an error body', async () => {
  const cases = [
    { name: 'missing', token: undefined, code: 'unauthorized' },
    { name: 'malformed', token: 'not-a-token', code: 'invalid_token' },
  ];
  for (const c of cases) {
    const reply = await api(server.url, 'GET', '/sync', { token: c.token });
    assert.equal(reply.status, 401, c.name);
    assert.equal(reply.body.error.code, c.code, c.name);
    assert.equal(typeof reply.body.error.message, 'string', c.name);
  }
});

test('access tokens carry the user id and expire on demand', async () => {
  const { user, tokens } = await login(server.url, 'alice', 'alice12345');
  const payload = jwtPayload(tokens.access_token);
  assert.equal(payload.uid, user.id);
  assert.ok(payload.exp * 1000 > Date.now());
  assert.equal((await api(server.url, 'GET', '/sync', { token: tokens.access_token })).status, 200);

  await server.control('tokens/expire', { username: 'alice' });
  const expired = await api(server.url, 'GET', '/sync', { token: tokens.access_token });
  assert.equal(expired.status, 401);
  assert.equal(expired.body.error.code, 'token_expired');
});

test('a lifetime of zero issues tokens that are already expired', async () => {
  await server.control('tokens/lifetime', { access_seconds: 0 });
  const { tokens } = await login(server.url, 'bob', 'bob12345');
  assert.equal((await api(server.url, 'GET', '/sync', { token: tokens.access_token })).status, 401);
  await server.control('tokens/lifetime', { access_seconds: 900 });
});

const renew = (refreshToken) => api(server.url, 'POST', '/auth/refresh', { body: { refresh_token: refreshToken } });

test('refresh rotates the pair; the replaced token renews within the grace and is refused after it', async () => {
  const { tokens } = await login(server.url, 'demo', 'demo12345');
  const renewed = await renew(tokens.refresh_token);
  assert.equal(renewed.status, 200);
  assert.notEqual(renewed.body.tokens.refresh_token, tokens.refresh_token);
  assert.equal((await api(server.url, 'GET', '/sync', { token: renewed.body.tokens.access_token })).status, 200);

  // A client that never saw the reply asks again with the token it holds: it gets the session's current
  // refresh token and a working access token, and the first answer's pair keeps working too.
  const again = await renew(tokens.refresh_token);
  assert.equal(again.status, 200);
  assert.equal(again.body.tokens.refresh_token, renewed.body.tokens.refresh_token);
  assert.notEqual(again.body.tokens.access_token, renewed.body.tokens.access_token);
  for (const token of [again.body.tokens.access_token, renewed.body.tokens.access_token]) {
    assert.equal((await api(server.url, 'GET', '/sync', { token })).status, 200);
  }
  assert.equal((await renew(again.body.tokens.refresh_token)).status, 200);

  await server.control('tokens/lifetime', { refresh_grace_seconds: 0 });
  try {
    const { tokens: fresh } = await login(server.url, 'demo', 'demo12345');
    assert.equal((await renew(fresh.refresh_token)).status, 200);
    const reused = await renew(fresh.refresh_token);
    assert.equal(reused.status, 401);
    assert.equal(reused.body.error.code, 'invalid_refresh_token');
  } finally {
    await server.control('tokens/lifetime', { refresh_grace_seconds: 30 });
  }
});

test('a renewal whose reply was lost after the server acted is answered again', async () => {
  for (const fault of [{ mode: 'drop' }, { status: 502 }]) {
    const { tokens } = await login(server.url, 'alice', 'alice12345');
    await server.control('fail', { path: '/auth/refresh', after: true, ...fault });
    const lost = await renew(tokens.refresh_token).catch(() => ({ status: 0 }));
    assert.notEqual(lost.status, 200, JSON.stringify(fault));
    const retry = await renew(tokens.refresh_token);
    assert.equal(retry.status, 200, JSON.stringify(fault));
    assert.equal((await api(server.url, 'GET', '/sync', { token: retry.body.tokens.access_token })).status, 200);
    assert.equal((await renew(retry.body.tokens.refresh_token)).status, 200, JSON.stringify(fault));
  }
});

test('a session that ended refuses its replaced refresh token too', async () => {
  const { tokens } = await login(server.url, 'bob', 'bob12345');
  const renewed = await renew(tokens.refresh_token);
  assert.equal((await api(server.url, 'POST', '/auth/logout', { body: { refresh_token: tokens.refresh_token } })).status, 200);
  assert.equal((await api(server.url, 'GET', '/sync', { token: renewed.body.tokens.access_token })).status, 401);
  assert.equal((await renew(tokens.refresh_token)).status, 401);
  assert.equal((await renew(renewed.body.tokens.refresh_token)).status, 401);
});

test('logout ends the session of its refresh token', async () => {
  const { tokens } = await login(server.url, 'demo', 'demo12345');
  assert.equal((await api(server.url, 'POST', '/auth/logout', { body: { refresh_token: tokens.refresh_token } })).status, 200);
  assert.equal((await api(server.url, 'GET', '/sync', { token: tokens.access_token })).status, 401);
  assert.equal((await renew(tokens.refresh_token)).status, 401);
});
