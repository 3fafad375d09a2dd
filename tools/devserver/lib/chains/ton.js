// The TON HTTP API stand-in: v2 (every answer in its {ok, result} envelope) and v3 (get-methods,
// the USDT master's get_wallet_address among them, and the indexed transaction, jetton wallet and
// jetton transfer pages).
import { createHash } from 'node:crypto';
import { Address, Cell, beginCell } from '@ton/core';
import { ok } from '../http/reply.js';
import { TON_USDT_MASTER, chainState, jettonWalletOwner, tonAccount, tonAccountKey } from './state.js';
import { acceptBoc } from './ton_transfers.js';

const envelope = (result) => ok({ ok: true, result });
const v2Error = (status, error) => ({ status, body: { ok: false, error, code: status } });
const hexNumber = (value) => `0x${BigInt(value).toString(16)}`;

function page(list, query) {
  const limit = Number(query.get('limit') ?? 20);
  return list.slice(0, Number.isInteger(limit) && limit > 0 ? limit : 20);
}

function addressOf(query) {
  const address = query.get('address');
  return tonAccountKey(address) ? { address } : { error: v2Error(416, 'Incorrect address') };
}

function getAddressBalance({ store, query }) {
  const { address, error } = addressOf(query);
  return error ?? envelope(tonAccount(store, address).account.balance);
}

function getAddressInformation({ store, query }) {
  const { address, error } = addressOf(query);
  if (error) return error;
  const { account } = tonAccount(store, address);
  return envelope({ '@type': 'raw.fullAccountState', balance: account.balance, state: account.state });
}

function sendBoc({ store, body }) {
  if (typeof body?.boc !== 'string' || body.boc === '') return v2Error(400, 'boc is required');
  const { error } = acceptBoc(store, body.boc);
  return error ? v2Error(500, `LITE_SERVER_UNKNOWN: cannot apply external message: ${error}`) : envelope({ '@type': 'ok' });
}

// The master's answer: the owner's seeded USDT jetton wallet, else one derived from the owner.
function usdtWalletOf(store, stack) {
  const owner = Cell.fromBoc(Buffer.from(String(stack?.[0]?.value ?? ''), 'base64'))[0].beginParse().loadAddress();
  const seeded = tonAccount(store, owner.toRawString()).account.usdt?.wallet;
  const derived = `0:${createHash('sha256').update(`usdt ${owner.toRawString()}`).digest('hex')}`;
  const wallet = Address.parseRaw(tonAccountKey(seeded ?? derived));
  return { exit_code: 0, stack: [{ type: 'slice', value: beginCell().storeAddress(wallet).endCell().toBoc().toString('base64') }] };
}

function getMethodStack(store, address, method, stack) {
  const seeded = chainState(store).getMethods.get(`${tonAccountKey(address)} ${method}`);
  if (seeded !== undefined) return seeded;
  if (method === 'get_wallet_address' && tonAccountKey(address) === tonAccountKey(TON_USDT_MASTER)) {
    try {
      return usdtWalletOf(store, stack);
    } catch {
      return { exit_code: 9, stack: [] };
    }
  }
  if (method === 'seqno') {
    const { account } = tonAccount(store, address);
    return account.state === 'active' ? { exit_code: 0, stack: [{ type: 'num', value: hexNumber(account.seqno) }] } : { exit_code: -13, stack: [] };
  }
  if (method === 'get_wallet_data') {
    const owner = jettonWalletOwner(store, address);
    return owner ? { exit_code: 0, stack: [{ type: 'num', value: hexNumber(owner.usdt.balance ?? 0) }] } : { exit_code: -13, stack: [] };
  }
  return { exit_code: 11, stack: [] };
}

function runGetMethod({ store, body }) {
  if (typeof body?.address !== 'string' || typeof body?.method !== 'string' || !Array.isArray(body?.stack)) {
    return { status: 422, body: { error: 'address, method and stack are required' } };
  }
  return ok({ gas_used: 1000, ...getMethodStack(store, body.address, body.method, body.stack) });
}

function transactions({ store, query }) {
  const list = [...tonAccount(store, query.get('account')).account.transactions];
  list.sort((a, b) => (query.get('sort') === 'asc' ? a.now - b.now : b.now - a.now));
  return ok({ transactions: page(list, query), address_book: {} });
}

function jettonWallets({ store, query }) {
  const { key, account } = tonAccount(store, query.get('owner_address'));
  const wanted = tonAccountKey(query.get('jetton_address')) === tonAccountKey(TON_USDT_MASTER);
  if (!wanted || !account.usdt?.wallet) return ok({ jetton_wallets: [] });
  return ok({
    jetton_wallets: [{ address: account.usdt.wallet, balance: String(account.usdt.balance ?? '0'), owner: key, jetton: tonAccountKey(TON_USDT_MASTER) }],
  });
}

function jettonTransfers({ store, query }) {
  const { account } = tonAccount(store, query.get('owner_address'));
  const list = [...account.jetton_transfers].sort((a, b) => b.transaction_now - a.transaction_now);
  return ok({ jetton_transfers: page(list, query) });
}

export const tonRoutes = [
  { method: 'GET', path: '/ton/v2/getAddressBalance', handle: getAddressBalance },
  { method: 'GET', path: '/ton/v2/getAddressInformation', handle: getAddressInformation },
  { method: 'POST', path: '/ton/v2/sendBoc', handle: sendBoc },
  { method: 'POST', path: '/ton/v3/runGetMethod', handle: runGetMethod },
  { method: 'GET', path: '/ton/v3/transactions', handle: transactions },
  { method: 'GET', path: '/ton/v3/jetton/wallets', handle: jettonWallets },
  { method: 'GET', path: '/ton/v3/jetton/transfers', handle: jettonTransfers },
];
