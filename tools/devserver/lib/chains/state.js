// What the chain stand-ins hold: per-address balances, states, seqnos and transfers, seeded by
// /__control/chains/seed. TON addresses are kept by workchain and hash, so any form the client
// sends (raw, bounceable, non-bounceable, either Base64 alphabet) finds the same account.

export const TON_USDT_MASTER = 'EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs';
export const TRC20_USDT_CONTRACT = 'TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t';

export function chainState(store) {
  store.chains ??= { ton: new Map(), tron: new Map(), tonapiKey: null, tronKeyRequired: true, getMethods: new Map(), sent: [], tronPending: new Map(), tronBroadcast: [], tronLie: null };
  return store.chains;
}

// "wc:hex" in lower case for a raw or user-friendly TON address; null when it is neither.
export function tonAccountKey(address) {
  if (typeof address !== 'string') return null;
  const raw = /^(-?\d{1,3}):([0-9a-fA-F]{64})$/.exec(address);
  if (raw) return `${Number(raw[1])}:${raw[2].toLowerCase()}`;
  if (address.length !== 48 || !/^[A-Za-z0-9+/_-]+$/.test(address)) return null;
  const bytes = Buffer.from(address.replace(/-/g, '+').replace(/_/g, '/'), 'base64');
  if (bytes.length !== 36) return null;
  return `${bytes.readInt8(1)}:${bytes.subarray(2, 34).toString('hex')}`;
}

const TON_DEFAULTS = { balance: '0', state: 'uninitialized', seqno: 0, usdt: null, transactions: [], jetton_transfers: [] };
const TRON_DEFAULTS = { balance: null, trc20: '0', transactions: [], trc20_transfers: [] };

export function tonAccount(store, address) {
  const key = tonAccountKey(address);
  return { key, account: (key && chainState(store).ton.get(key)) ?? TON_DEFAULTS };
}

export function tronAccount(store, address) {
  return chainState(store).tron.get(address) ?? TRON_DEFAULTS;
}

// The TON account whose USDT jetton wallet is `address`.
export function jettonWalletOwner(store, address) {
  const key = tonAccountKey(address);
  for (const account of chainState(store).ton.values()) {
    if (account.usdt?.wallet && tonAccountKey(account.usdt.wallet) === key) return account;
  }
  return null;
}

// Merges a seed: {ton: {address: fields}, tron: {address: fields}, tonapi_key, tron_key_required,
// get_methods: [{address, method, reply}], tron_lie: what the TRON node's next transactions get
// wrong ("recipient", "amount", "contract", "fee_limit", "txid") or null}.
export function seedChains(store, body) {
  const state = chainState(store);
  for (const [address, fields] of Object.entries(body?.ton ?? {})) {
    const key = tonAccountKey(address);
    if (!key) return `not a TON address: ${address}`;
    state.ton.set(key, { ...TON_DEFAULTS, ...(state.ton.get(key) ?? {}), ...fields });
  }
  for (const [address, fields] of Object.entries(body?.tron ?? {})) {
    state.tron.set(address, { ...TRON_DEFAULTS, ...(state.tron.get(address) ?? {}), ...fields });
  }
  if (body?.tonapi_key !== undefined) state.tonapiKey = body.tonapi_key;
  if (body?.tron_key_required !== undefined) state.tronKeyRequired = body.tron_key_required === true;
  if (body?.tron_lie !== undefined) state.tronLie = body.tron_lie;
  for (const { address, method, reply } of body?.get_methods ?? []) {
    state.getMethods.set(`${tonAccountKey(address)} ${method}`, reply);
  }
  return null;
}
