import assert from 'node:assert/strict';
import { createHash, generateKeyPairSync, sign } from 'node:crypto';
import { test } from 'node:test';
import { proofMessage } from '../lib/api/wallet_backup.js';
import { api, login } from '../testing/client.js';
import { demoSession } from '../testing/demo_session.js';

const demo = demoSession();
const call = (method, path, body) => api(demo.url, method, path, { token: demo.token, body });

function verifierKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  return { publicBase64: raw.toString('base64'), privateKey };
}

const proofOf = (key, fields) => sign(null, Buffer.from(proofMessage(fields)), key.privateKey).toString('base64');
const sha256 = (text) => createHash('sha256').update(text).digest('hex');

test('the backup code: a registered key, single-use challenges and proofs signed by that key', async () => {
  assert.equal((await call('GET', '/wallet/backup')).status, 404);
  assert.deepEqual((await call('GET', '/wallet/backup/challenge-status')).body, { registered: false });
  assert.equal((await call('POST', '/wallet/backup/challenge')).status, 409);

  const key = verifierKey();
  const words = [{ position: 1, salt: 'x', digest: 'y' }];
  assert.equal((await call('PUT', '/wallet/backup/challenge-material', { words })).status, 400);
  assert.equal((await call('PUT', '/wallet/backup/challenge-material', { verifierPublicKey: 'AAAA' })).status, 400);
  assert.equal((await call('PUT', '/wallet/backup/challenge-material', { verifierPublicKey: key.publicBase64 })).status, 200);
  assert.deepEqual((await call('GET', '/wallet/backup/challenge-status')).body, { registered: true });

  const open = async () => (await call('POST', '/wallet/backup/challenge')).body;
  const first = await open();
  assert.equal(new Set(first.positions).size, 3);
  assert.ok(first.positions.every((p) => Number.isInteger(p) && p >= 1 && p <= 12));
  assert.ok(Date.parse(first.expiresAt) > Date.now());
  assert.ok(first.nonce.length >= 16);

  const blob = 'AQID';
  const enable = (challenge, proof, extra = {}) =>
    call('PUT', '/wallet/backup/verified', { challengeId: challenge.challengeId, proof, blob, originDevice: 'dev-1', ...extra });
  const goodProof = (challenge) => proofOf(key, [challenge.challengeId, challenge.nonce, 'enable', sha256(blob)]);

  // Answers in the body, a proof of another operation, another key or another blob: refused.
  const refusals = [
    [() => enable(first, goodProof(first), { answers: ['a', 'b', 'c'] }), 400],
    [async () => { const c = await open(); return enable(c, proofOf(key, [c.challengeId, c.nonce, 'disable'])); }, 403],
    [async () => { const c = await open(); return enable(c, proofOf(verifierKey(), [c.challengeId, c.nonce, 'enable', sha256(blob)])); }, 403],
    [async () => { const c = await open(); return enable(c, proofOf(key, [c.challengeId, c.nonce, 'enable', sha256('other')])); }, 403],
  ];
  for (const [attempt, status] of refusals) assert.equal((await attempt()).status, status);
  assert.equal((await call('GET', '/wallet/backup')).status, 404);

  const second = await open();
  const stored = await enable(second, goodProof(second));
  assert.equal(stored.status, 200);
  assert.equal(stored.body.originDevice, 'dev-1');
  assert.equal((await enable(second, goodProof(second))).status, 404, 'a challenge is used once');
  assert.equal((await call('GET', '/wallet/backup')).body.blob, blob);

  const late = await open();
  // The first challenge, refused for carrying answers, is still open too.
  assert.deepEqual(await demo.control('wallet/challenges/expire', {}), { expired: 2 });
  const disable = (c) => call('POST', '/wallet/backup/delete', { challengeId: c.challengeId, proof: proofOf(key, [c.challengeId, c.nonce, 'disable']) });
  assert.equal((await disable(late)).status, 410);
  assert.equal((await disable(await open())).status, 200);
  assert.equal((await call('GET', '/wallet/backup')).status, 404);
});

test('a plain backup record is replaced whole and read back', async () => {
  assert.equal((await call('PUT', '/wallet/backup', { blob: 'b1' })).status, 400);
  await call('PUT', '/wallet/backup', { blob: 'b1', originDevice: 'd1' });
  await call('PUT', '/wallet/backup', { blob: 'b2', originDevice: 'd2' });
  const { body } = await call('GET', '/wallet/backup');
  assert.equal(body.blob, 'b2');
  assert.equal(body.originDevice, 'd2');
  assert.ok(Date.parse(body.updatedAt) > 0);
});

test('custodial deposits count against the limit', async () => {
  const status = await call('GET', '/wallet/custodial');
  assert.equal(status.body.enabled, true);
  const before = status.body.depositUsedUsd;
  const intent = await call('POST', '/wallet/custodial/deposit-intents', { asset: 'USDT', network: 'ton', amount: '10', amountUsd: '10.5' });
  assert.equal(intent.status, 200);
  assert.deepEqual(Object.keys(intent.body), ['id', 'asset', 'network', 'amount', 'amountUsd', 'status', 'depositLimitUsd', 'createdAt']);
  assert.equal(intent.body.amountUsd, '10.5');
  const after = (await call('GET', '/wallet/custodial')).body;
  assert.equal(Number(after.depositUsedUsd) - Number(before), 10.5);
  assert.equal(Number(after.depositRemainUsd) + Number(after.depositUsedUsd), Number(after.depositLimitUsd));
  const tooMuch = await call('POST', '/wallet/custodial/deposit-intents', { asset: 'USDT', network: 'ton', amount: '1', amountUsd: '999999' });
  assert.equal(tooMuch.status, 422);
  assert.equal((await call('POST', '/wallet/custodial/deposit-intents', { asset: 'USDT' })).status, 400);
});

test('availability is published in either spelling and read by another user', async () => {
  const me = (await call('GET', '/users/me')).body;
  const alice = (await login(demo.url, 'alice', 'alice12345')).tokens.access_token;
  const peer = () => api(demo.url, 'GET', `/users/${encodeURIComponent(me.id)}/wallet-availability`, { token: alice });
  assert.deepEqual((await peer()).body, { hasWallet: false });

  const camel = await call('PUT', '/wallet/availability', { hasWallet: true, tonAddress: 'UQ1', usdtTonAddress: null, usdtTrcAddress: 'T1' });
  assert.equal(camel.status, 200);
  assert.deepEqual({ ...camel.body, updatedAt: undefined }, { hasWallet: true, tonAddress: 'UQ1', usdtTonAddress: null, usdtTrcAddress: 'T1', updatedAt: undefined });
  await call('PUT', '/wallet/availability', { has_wallet: true, ton_address: 'UQ2', usdt_ton_address: 'UQ3', usdt_trc_address: null });
  const read = (await peer()).body;
  assert.equal(read.tonAddress, 'UQ2');
  assert.equal(read.usdtTonAddress, 'UQ3');
  assert.equal(read.usdtTrcAddress, null);
  assert.equal((await call('PUT', '/wallet/availability', { tonAddress: 'x' })).status, 400);
  assert.equal((await api(demo.url, 'GET', '/users/a%2Fb%3Fc/wallet-availability', { token: alice })).status, 404);
});
