// The demo wallet's chain data for `make run`: restore the wallet from DEMO_WALLET_PHRASE and its
// balance and history come from here. The phrase is public demo data, never a real wallet.
export const DEMO_WALLET_PHRASE = 'pass artist pottery enable foil fatigue pencil crystal produce grace hill gadget';
export const DEMO_TONAPI_KEY = 'demo-tonapi-key';
export const DEMO_TRON_KEY = 'demo-tron-key';

const V4 = '0:9bb1b0b623f41c160d29c4b3ccf06471942b03589a826e1657a24294cb4e2744';
const V5 = '0:1c9cb2fcd95b06c05f47b9097e520c71863d928a2d46ab5f72f481a059b6130f';
const TRON = 'TACe5su5CBnhMUsUfPtf2D6qiSTy6EoMGj';
const TRON_HEX = '41028a58874b91c9865b1a485a84bbec23e0cb2f95';
const PEER_TON = '0:ca6e321c7cce9ecedf0a8ca2492ec8592494aa5fb5ce0387dff96ef6af982a3e';
const PEER_TRON = 'TMQjoFRWsXC2bhakby1ZPL5fEpaafEzUbx';
const PEER_TRON_HEX = '417d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d';

// The demo phrase's TON key, which the TON stand-in checks a deployed wallet's messages against.
const TON_PUBLIC_KEY = 'acc072b6900e5bcc23d6f3fee4c2fcfe9a7ce5e1e8f083e45900e6b6621dd9ae';

const HOUR = 3600;
const ago = (hours) => Math.floor(Date.now() / 1000) - hours * HOUR;
const hash = (n) => n.toString(16).padStart(64, '0');

function tonTransfer(hours, n, direction, nanotons) {
  const message = { value: nanotons, source: direction === 'in' ? PEER_TON : V5, destination: direction === 'in' ? V5 : PEER_TON };
  return direction === 'in'
    ? { now: ago(hours), hash: hash(n), in_msg: message, out_msgs: [] }
    : { now: ago(hours), hash: hash(n), in_msg: { source: null, value: null }, out_msgs: [message] };
}

function jettonTransfer(hours, n, direction, owner, units) {
  return {
    transaction_now: ago(hours),
    transaction_hash: hash(n),
    amount: units,
    source: direction === 'in' ? PEER_TON : owner,
    destination: direction === 'in' ? owner : PEER_TON,
  };
}

function trxTransfer(hours, n, direction, sun) {
  const [owner, to] = direction === 'in' ? [PEER_TRON_HEX, TRON_HEX] : [TRON_HEX, PEER_TRON_HEX];
  return {
    txID: hash(n),
    block_timestamp: ago(hours) * 1000,
    raw_data: { contract: [{ type: 'TransferContract', parameter: { value: { amount: sun, owner_address: owner, to_address: to } } }] },
  };
}

function trc20Transfer(hours, n, direction, units) {
  const [from, to] = direction === 'in' ? [PEER_TRON, TRON] : [TRON, PEER_TRON];
  return {
    transaction_id: hash(n),
    block_timestamp: ago(hours) * 1000,
    from,
    to,
    value: units,
    type: 'Transfer',
    token_info: { address: 'TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t', symbol: 'USDT', decimals: 6 },
  };
}

export const DEMO_CHAINS = {
  tonapi_key: DEMO_TONAPI_KEY,
  ton: {
    [V5]: {
      balance: '12345678901',
      state: 'active',
      seqno: 3,
      public_key: TON_PUBLIC_KEY,
      usdt: { wallet: '0:5f0a3ac1e8b1c0c3d2a6b19a5dbe55a3b0a1e8fbe4b1e6d79a7d3c2b1a09f8e7', balance: '250000000' },
      transactions: [tonTransfer(2, 1, 'in', '5000000000'), tonTransfer(30, 2, 'out', '1250000000'), tonTransfer(80, 3, 'in', '8595678901')],
      jetton_transfers: [jettonTransfer(5, 11, 'in', '200000000'), jettonTransfer(50, 12, 'in', '75000000'), jettonTransfer(60, 13, 'out', '25000000')],
    },
    [V4]: {
      balance: '1500000000',
      state: 'active',
      seqno: 7,
      usdt: { wallet: '0:6a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9', balance: '1000000' },
      jetton_transfers: [jettonTransfer(200, 21, 'in', '1000000')],
    },
  },
  tron: {
    [TRON]: {
      balance: 45500000,
      trc20: '120500000',
      transactions: [trxTransfer(10, 31, 'in', 50000000), trxTransfer(40, 32, 'out', 4500000)],
      trc20_transfers: [trc20Transfer(3, 41, 'in', '100000000'), trc20Transfer(20, 42, 'in', '30500000'), trc20Transfer(70, 43, 'out', '10000000')],
    },
  },
};
