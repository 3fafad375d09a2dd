import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { test } from 'node:test';
import { secp256k1 } from '@noble/curves/secp256k1.js';
import { keccak_256 } from '@noble/hashes/sha3.js';
import { encodeBase58Check } from '../lib/chains/tron_address.js';
import { demoSession } from '../testing/demo_session.js';

const demo = demoSession();
const V5 = 'UQAcnLL82VsGwF9HuQl-Ugxxhj2Sii1Gq19y9IGgWbYTD2WG';
const V5_RAW = '0:1c9cb2fcd95b06c05f47b9097e520c71863d928a2d46ab5f72f481a059b6130f';
const USDT = 'TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t';
const PEER = 'TMQjoFRWsXC2bhakby1ZPL5fEpaafEzUbx';
const PEER_HEX = `41${'7d'.repeat(20)}`;

async function chain(method, path, { body, headers = {} } = {}) {
  const response = await fetch(`${demo.url}/chains${path}`, {
    method,
    headers: { ...(body === undefined ? {} : { 'Content-Type': 'application/json' }), ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

const tron = (path, body) => chain('POST', `/tron${path}`, { body, headers: { 'TRON-PRO-API-KEY': 'k' } });

// A TRON account of our own: its key and Base58Check address.
function tronAccount() {
  const secret = secp256k1.utils.randomSecretKey();
  const full = secp256k1.getPublicKey(secret, false);
  const address = Buffer.concat([Buffer.from([0x41]), Buffer.from(keccak_256(full.subarray(1))).subarray(12)]);
  return { secret, address: encodeBase58Check(address), hex: address.toString('hex') };
}

// r, s and the recovery id in hex, as wallets sign a txID.
function signTxid(secret, txID) {
  const recovered = Buffer.from(secp256k1.sign(Buffer.from(txID, 'hex'), secret, { prehash: false, format: 'recovered' }));
  return Buffer.concat([recovered.subarray(1), recovered.subarray(0, 1)]).toString('hex');
}

test('the TON services answer the seeded account in every address form, behind their keys', async () => {
  for (const form of [V5, V5_RAW]) {
    const balance = await chain('GET', `/ton/v2/getAddressBalance?address=${encodeURIComponent(form)}`);
    assert.deepEqual(balance.body, { ok: true, result: '12345678901' });
  }
  assert.equal((await chain('GET', '/ton/v2/getAddressBalance?address=nonsense')).status, 416);
  const seqno = await chain('POST', '/ton/v3/runGetMethod', { body: { address: V5, method: 'seqno', stack: [] } });
  assert.deepEqual(seqno.body.stack, [{ type: 'num', value: '0x3' }]);

  const indexed = `/tonapi/v2/wallet/${encodeURIComponent(V5_RAW)}/seqno`;
  assert.equal((await chain('GET', indexed)).status, 401);
  assert.deepEqual((await chain('GET', indexed, { headers: { Authorization: 'Bearer demo-tonapi-key' } })).body, { seqno: 3 });
  const unencoded = await chain('GET', `/tonapi/v2/accounts/${V5_RAW}`, { headers: { Authorization: 'Bearer demo-tonapi-key' } });
  assert.equal(unencoded.status, 400);
});

test('sendBoc refuses what is not a signed message of a known wallet, and moves nothing', async () => {
  for (const boc of ['', 'not base64 at all', Buffer.from('b5ee9c72', 'hex').toString('base64')]) {
    const reply = await chain('POST', '/ton/v2/sendBoc', { body: { boc } });
    assert.equal(reply.body.ok, false, boc);
  }
  const balance = await chain('GET', `/ton/v2/getAddressBalance?address=${V5}`);
  assert.equal(balance.body.result, '12345678901');
});

test('the TRON node builds transfers whose txID is the hash of their bytes and checks the signer', async () => {
  const owner = tronAccount();
  const stranger = tronAccount();
  await demo.control('chains/seed', { tron: { [owner.address]: { balance: 5_000_000, trc20: '9000000' } } });
  assert.equal((await chain('POST', '/tron/wallet/getaccount', { body: { address: owner.address, visible: true } })).status, 401);

  const built = (await tron('/wallet/createtransaction', { owner_address: owner.address, to_address: PEER, amount: 1_500_000, visible: true })).body;
  assert.equal(built.txID, createHash('sha256').update(Buffer.from(built.raw_data_hex, 'hex')).digest('hex'));
  const bySomeoneElse = await tron('/wallet/broadcasttransaction', { ...built, signature: [signTxid(stranger.secret, built.txID)] });
  assert.equal(bySomeoneElse.body.result, false);
  assert.equal(Buffer.from(bySomeoneElse.body.message, 'hex').toString(), 'validate signature error');
  const signed = { ...built, signature: [signTxid(owner.secret, built.txID)] };
  assert.deepEqual((await tron('/wallet/broadcasttransaction', signed)).body, { result: true, txid: built.txID });
  assert.equal((await tron('/wallet/broadcasttransaction', signed)).body.result, false, 'a transaction goes through once');
  assert.equal((await tron('/wallet/getaccount', { address: owner.address, visible: true })).body.balance, 3_500_000);

  const parameter = `${'0'.repeat(24)}${'7d'.repeat(20)}${(2_000_000).toString(16).padStart(64, '0')}`;
  const trigger = (await tron('/wallet/triggersmartcontract', {
    owner_address: owner.address, contract_address: USDT, function_selector: 'transfer(address,uint256)', parameter,
    call_value: 0, fee_limit: 100_000_000, visible: true,
  })).body;
  assert.deepEqual(trigger.result, { result: true });
  const token = { ...trigger.transaction, signature: [signTxid(owner.secret, trigger.transaction.txID)] };
  assert.equal((await tron('/wallet/broadcasttransaction', token)).body.result, true);
  const left = await tron('/wallet/triggerconstantcontract', {
    contract_address: USDT, function_selector: 'balanceOf(address)', owner_address: owner.address,
    parameter: `${'0'.repeat(24)}${owner.hex.slice(2)}`,
  });
  assert.equal(BigInt(`0x${left.body.constant_result[0]}`), 7_000_000n);
});

test('a transfer to oneself moves nothing: TRX and USDT stay as they were', async () => {
  const owner = tronAccount();
  await demo.control('chains/seed', { tron: { [owner.address]: { balance: 5_000_000, trc20: '9000000' } } });
  const trx = (await tron('/wallet/createtransaction', { owner_address: owner.address, to_address: owner.address, amount: 1_000_000, visible: true })).body;
  assert.equal((await tron('/wallet/broadcasttransaction', { ...trx, signature: [signTxid(owner.secret, trx.txID)] })).body.result, true);
  const parameter = `${'0'.repeat(24)}${owner.hex.slice(2)}${(2_000_000).toString(16).padStart(64, '0')}`;
  const usdt = (await tron('/wallet/triggersmartcontract', {
    owner_address: owner.address, contract_address: USDT, function_selector: 'transfer(address,uint256)', parameter,
    call_value: 0, fee_limit: 100_000_000, visible: true,
  })).body.transaction;
  assert.equal((await tron('/wallet/broadcasttransaction', { ...usdt, signature: [signTxid(owner.secret, usdt.txID)] })).body.result, true);
  const seeded = (await demo.control('chains', undefined, 'GET')).tron[owner.address];
  assert.deepEqual([seeded.balance, seeded.trc20], [5_000_000, '9000000']);
});

test('a lying node hands out bytes that differ from its JSON, and a lie about the txID shows', async () => {
  const owner = tronAccount();
  await demo.control('chains/seed', { tron: { [owner.address]: { balance: 5_000_000 } }, tron_lie: 'txid' });
  const built = (await tron('/wallet/createtransaction', { owner_address: owner.address, to_address: PEER, amount: 1, visible: true })).body;
  assert.notEqual(built.txID, createHash('sha256').update(Buffer.from(built.raw_data_hex, 'hex')).digest('hex'));
  const signed = { ...built, signature: [signTxid(owner.secret, built.txID)] };
  assert.equal((await tron('/wallet/broadcasttransaction', signed)).body.result, false);

  await demo.control('chains/seed', { tron_lie: 'amount' });
  const inflated = (await tron('/wallet/createtransaction', { owner_address: owner.address, to_address: PEER, amount: 1, visible: true })).body;
  assert.equal(inflated.raw_data.contract[0].parameter.value.amount, 1, 'the JSON shows what was asked');
  assert.ok(inflated.raw_data_hex.includes(`0a15${owner.hex}1215${PEER_HEX}1802`), 'the signed bytes say 2 sun');
  await demo.control('chains/seed', { tron_lie: null });
});
