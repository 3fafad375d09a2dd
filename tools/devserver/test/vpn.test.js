import assert from 'node:assert/strict';
import { test } from 'node:test';
import { api } from '../testing/client.js';
import { demoSession } from '../testing/demo_session.js';

const demo = demoSession();

test('a VPN session records the key, answers what the control set, and is ended', async () => {
  const session = (key) => api(demo.url, 'POST', '/vpn/session', { token: demo.token, body: { public_key: key } });
  assert.equal((await api(demo.url, 'POST', '/vpn/session', { body: { public_key: 'k' } })).status, 401);
  assert.equal((await session(undefined)).status, 400);

  const first = await session('key-1');
  assert.equal(first.status, 200);
  assert.equal(first.body.endpoint, '127.0.0.1:51820');
  assert.equal(Buffer.from(first.body.server_public_key, 'base64').length, 32);

  for (const answer of [[1, 2], null, { address: null }]) {
    await demo.control('vpn/session', { answer });
    assert.deepEqual((await session('key-2')).body, answer);
  }
  await demo.control('vpn/session', {});
  assert.deepEqual((await session('key-3')).body, first.body);

  assert.equal((await api(demo.url, 'DELETE', '/vpn/session', { token: demo.token })).status, 200);
  const state = await demo.control('vpn', undefined, 'GET');
  assert.deepEqual(state.public_keys.slice(-5), ['key-1', 'key-2', 'key-2', 'key-2', 'key-3']);
  assert.equal(state.ended, 1);

  const info = await api(demo.url, 'GET', '/vpn', { token: demo.token });
  assert.equal(info.status, 200);
  assert.equal(info.body.protocol, 'wireguard');
});
