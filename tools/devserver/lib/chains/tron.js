// The TRON node stand-in: account balances, the TRC-20 balanceOf call, TRX transfers built by
// the node, and the account transaction pages. Every request needs "TRON-PRO-API-KEY" unless a
// test turns that off.
import { createHash, randomBytes } from 'node:crypto';
import { ok } from '../http/reply.js';
import { TRC20_USDT_CONTRACT, chainState, tronAccount } from './state.js';

const ALPHABET = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz';

// Base58Check text to its 21 payload bytes; null when it does not decode or check.
function decodeBase58Check(text) {
  let value = 0n;
  for (const c of text) {
    const digit = ALPHABET.indexOf(c);
    if (digit < 0) return null;
    value = value * 58n + BigInt(digit);
  }
  const hex = value.toString(16).padStart(50, '0');
  if (hex.length !== 50) return null;
  const bytes = Buffer.from(hex, 'hex');
  const payload = bytes.subarray(0, 21);
  const sha = (data) => createHash('sha256').update(data).digest();
  return sha(sha(payload)).subarray(0, 4).equals(bytes.subarray(21)) ? payload : null;
}

function guard({ store, headers }) {
  if (chainState(store).tronKeyRequired && !headers['tron-pro-api-key']) {
    return { status: 401, body: { Error: 'ApiKey not exists' } };
  }
  return null;
}

const guarded = (handle) => (ctx) => guard(ctx) ?? handle(ctx);

function getAccount({ store, body }) {
  if (typeof body?.address !== 'string' || !decodeBase58Check(body.address)) return ok({ Error: 'invalid address' });
  const { balance } = tronAccount(store, body.address);
  return ok(balance === null ? {} : { address: body.address, balance });
}

function triggerConstantContract({ store, body }) {
  if (body?.contract_address !== TRC20_USDT_CONTRACT || body?.function_selector !== 'balanceOf(address)') {
    return ok({ result: { code: 'CONTRACT_VALIDATE_ERROR', message: '636f6e7472616374206e6f7420666f756e64' } });
  }
  const owner = decodeBase58Check(String(body.owner_address ?? ''));
  const word = owner ? `${'0'.repeat(24)}${owner.subarray(1).toString('hex')}` : null;
  if (!owner || body.parameter !== word) return ok({ result: { code: 'OTHER_ERROR', message: '62616420706172616d65746572' } });
  const units = BigInt(tronAccount(store, body.owner_address).trc20);
  return ok({ result: { result: true }, energy_used: 935, constant_result: [units.toString(16).padStart(64, '0')] });
}

function createTransaction({ body }) {
  const from = decodeBase58Check(String(body?.owner_address ?? ''));
  const to = decodeBase58Check(String(body?.to_address ?? ''));
  if (!from || !to || !Number.isInteger(body?.amount) || body.amount <= 0) return ok({ Error: 'class org.tron.core.exception.ContractValidateException : invalid transfer' });
  return ok({
    visible: true,
    txID: randomBytes(32).toString('hex'),
    raw_data: { contract: [{ type: 'TransferContract', parameter: { value: { amount: body.amount, owner_address: body.owner_address, to_address: body.to_address } } }], expiration: Date.now() + 60000, timestamp: Date.now() },
  });
}

function page(list, query) {
  const limit = Number(query.get('limit') ?? 20);
  const sorted = [...list].sort((a, b) => b.block_timestamp - a.block_timestamp);
  return ok({ data: sorted.slice(0, Number.isInteger(limit) && limit > 0 ? limit : 20), success: true, meta: { page_size: Math.min(sorted.length, limit) } });
}

function transactions({ store, params, query }) {
  if (!decodeBase58Check(params.address)) return { status: 400, body: { success: false, error: 'invalid address' } };
  return page(tronAccount(store, params.address).transactions, query);
}

function trc20Transfers({ store, params, query }) {
  if (!decodeBase58Check(params.address)) return { status: 400, body: { success: false, error: 'invalid address' } };
  const contract = query.get('contract_address');
  const list = tronAccount(store, params.address).trc20_transfers.filter((t) => !contract || t.token_info?.address === contract);
  return page(list, query);
}

export const tronRoutes = [
  { method: 'POST', path: '/tron/wallet/getaccount', handle: guarded(getAccount) },
  { method: 'POST', path: '/tron/wallet/triggerconstantcontract', handle: guarded(triggerConstantContract) },
  { method: 'POST', path: '/tron/wallet/createtransaction', handle: guarded(createTransaction) },
  { method: 'GET', path: '/tron/v1/accounts/:address/transactions', handle: guarded(transactions) },
  { method: 'GET', path: '/tron/v1/accounts/:address/transactions/trc20', handle: guarded(trc20Transfers) },
];
