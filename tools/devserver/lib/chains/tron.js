// The TRON node stand-in: account balances, the TRC-20 balanceOf call, the transfers the node
// builds and broadcasts (tron_transfers.js), and the account transaction pages. Every request
// needs "TRON-PRO-API-KEY" unless a test turns that off.
import { ok } from '../http/reply.js';
import { TRC20_USDT_CONTRACT, chainState, tronAccount } from './state.js';
import { decodeBase58Check } from './tron_address.js';
import { broadcastTransaction, createTransaction, triggerSmartContract } from './tron_transfers.js';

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
  { method: 'POST', path: '/tron/wallet/triggersmartcontract', handle: guarded(triggerSmartContract) },
  { method: 'POST', path: '/tron/wallet/broadcasttransaction', handle: guarded(broadcastTransaction) },
  { method: 'GET', path: '/tron/v1/accounts/:address/transactions', handle: guarded(transactions) },
  { method: 'GET', path: '/tron/v1/accounts/:address/transactions/trc20', handle: guarded(trc20Transfers) },
];
