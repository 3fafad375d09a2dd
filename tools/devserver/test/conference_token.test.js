import assert from 'node:assert/strict';
import { test } from 'node:test';
import { signConferenceToken, verifyConferenceToken } from '../lib/conference/token.js';

const store = {};
const NOW = Date.UTC(2026, 0, 1);

test('a token names its room and identity and holds only for this run and its lifetime', () => {
  const token = signConferenceToken(store, { room: 'call-1', identity: 'u1', now: NOW });
  assert.deepEqual(verifyConferenceToken(store, token, NOW + 1000), { room: 'call-1', identity: 'u1' });
  assert.equal(verifyConferenceToken({}, token, NOW), null, 'another run signs with another key');
  assert.equal(verifyConferenceToken(store, token, NOW + 7 * 3600 * 1000), null, 'expired');
  assert.equal(verifyConferenceToken(store, token, NOW - 1000), null, 'not yet valid');
});

test('altered, unsigned and malformed tokens are refused', () => {
  const token = signConferenceToken(store, { room: 'call-1', identity: 'u1', now: NOW });
  const [header, , signature] = token.split('.');
  const claims = (room) =>
    Buffer.from(JSON.stringify({ sub: 'u1', nbf: NOW / 1000, exp: NOW / 1000 + 60, video: { room, roomJoin: true } })).toString('base64url');
  const none = Buffer.from(JSON.stringify({ alg: 'none' })).toString('base64url');
  for (const bad of [`${header}.${claims('call-2')}.${signature}`, `${none}.${claims('call-1')}.`, `${token}.x`, 'a.b', '', null, 42]) {
    assert.equal(verifyConferenceToken(store, bad, NOW), null, String(bad));
  }
});
