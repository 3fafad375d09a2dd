// The wallet's server side of sending: the transfer relay (prepare, submit, status), USDT send
// quotes, the anti-fraud check and the transfer report. A submitted payload goes to the chain
// stand-ins like a real broadcast: a TON bag to the TON stand-in, a signed TRON transaction to
// the TRON node. Tests script the status replies through /__control/wallet/relay and get every
// other answer (declines, odd replies, verdicts) from /__control/fail.
import { fail, ok } from '../http/reply.js';
import { acceptBoc } from '../chains/ton_transfers.js';
import { applyTronTransaction } from '../chains/tron_transfers.js';

const NETWORK_COINS = { ton: ['ton', 'usdt'], trc: ['native', 'usdt'] };
const RELAY_FEE_UNITS = { ton: 300_000n, trc: 1_000_000n };  // millionths of USDT

function relayState(store) {
  store.walletRelay ??= { next: 1, relays: new Map(), reports: [], script: { pending: 0, outcome: 'hash' } };
  return store.walletRelay;
}

function prepare({ store, account, body }) {
  const { network, coin, toAddress, amount } = body ?? {};
  if (!NETWORK_COINS[network]?.includes(coin)) return fail(400, 'invalid_input', 'unsupported network/coin');
  if (typeof toAddress !== 'string' || typeof amount !== 'string') return fail(400, 'invalid_input', 'toAddress and amount are required');
  const from = network === 'ton' ? body.fromTonAddress : body.fromTronAddress;
  if (typeof from !== 'string' || from === '') return fail(400, 'invalid_input', 'the sender address is required');
  const state = relayState(store);
  const relayId = `relay-${state.next++}`;
  state.relays.set(relayId, { relayId, owner: account.id, request: body, payload: null, polls: 0, txHash: null, error: null });
  return ok({ relayId });
}

function ownRelay(store, account, relayId) {
  const relay = relayState(store).relays.get(relayId);
  return relay && relay.owner === account.id ? relay : null;
}

function broadcast(store, network, payload) {
  if (network === 'ton') {
    const { hash, error } = acceptBoc(store, payload);
    return error ? { error } : { txHash: hash };
  }
  let tx;
  try {
    tx = JSON.parse(payload);
  } catch {
    return { error: 'signedPayload is not a transaction' };
  }
  const outcome = applyTronTransaction(store, tx);
  return outcome.txid ? { txHash: outcome.txid } : { error: outcome.message };
}

function submit({ store, account, params, body }) {
  const relay = ownRelay(store, account, params.id);
  if (!relay) return fail(404, 'not_found', 'no such relay transfer');
  if (relay.payload !== null) return fail(409, 'already_submitted', 'already submitted');
  if (typeof body?.signedPayload !== 'string' || body.signedPayload === '') return fail(400, 'invalid_input', 'signedPayload is required');
  relay.payload = body.signedPayload;
  const { txHash, error } = broadcast(store, relay.request.network, body.signedPayload);
  relay.txHash = txHash ?? null;
  relay.error = error ?? null;
  return ok({ relayId: relay.relayId, status: 'submitted' });
}

// What the script says for this poll: pending first, then the outcome.
function status({ store, account, params }) {
  const relay = ownRelay(store, account, params.id);
  if (!relay) return fail(404, 'not_found', 'no such relay transfer');
  if (relay.payload === null) return ok({ status: 'prepared' });
  const { script } = relayState(store);
  relay.polls += 1;
  if (relay.polls <= script.pending || script.outcome === 'never') return ok({ status: 'pending', txHash: '' });
  if (relay.error !== null) return ok({ status: 'failed', errorMessage: relay.error });
  if (script.outcome === 'failed') {
    return ok(script.errorMessage === undefined ? { status: 'failed' } : { status: 'failed', errorMessage: script.errorMessage });
  }
  return ok({ status: 'confirmed', txHash: relay.txHash });
}

// "12.5" or "12,5" in millionths; null for anything else.
function usdtUnits(text) {
  const match = /^(\d*)[.,]?(\d{0,6})$/.exec(text.replace(/\s/g, ''));
  if (!match || (match[1] === '' && match[2] === '')) return null;
  return BigInt(match[1] || '0') * 1_000_000n + BigInt((match[2] || '').padEnd(6, '0'));
}

const usdtText = (units) => `${units / 1_000_000n}.${(units % 1_000_000n).toString().padStart(6, '0')}`;

function quote({ query }) {
  const network = query.get('network');
  if (!RELAY_FEE_UNITS[network] || query.get('coin') !== 'usdt') return fail(400, 'invalid_input', 'unsupported network/coin');
  const fee = RELAY_FEE_UNITS[network];
  const units = usdtUnits(query.get('amount') ?? '');
  const reply = { feeUsdt: usdtText(fee), context: query.get('context') };
  if (units !== null) reply.totalDebitUsdt = usdtText(units + fee);
  return ok(reply);
}

function antifraudCheck({ body }) {
  if (typeof body?.deviceId !== 'string') return fail(400, 'invalid_input', 'deviceId is required');
  return ok({ suspicious: false, distinctAccounts: body.deviceId === '' ? 0 : 1, status: 'clean' });
}

function transferReport({ store, account, body }) {
  relayState(store).reports.push({ user: account.id, ...body });
  return ok({ recorded: true });
}

export const walletRelayRoutes = [
  { method: 'POST', path: '/wallet/relay/prepare', auth: true, handle: prepare },
  { method: 'GET', path: '/wallet/relay/quote', auth: true, handle: quote },
  { method: 'POST', path: '/wallet/relay/:id/submit', auth: true, handle: submit },
  { method: 'GET', path: '/wallet/relay/:id/status', auth: true, handle: status },
  { method: 'POST', path: '/wallet/antifraud/check', auth: true, handle: antifraudCheck },
  { method: 'POST', path: '/wallet/antifraud/transfer', auth: true, handle: transferReport },
];

// {pending: n, outcome: "hash" | "failed" | "never", errorMessage?} scripts every later status
// poll; GET shows the relay transfers (with their payloads) and the transfer reports.
function setScript({ store, body }) {
  const pending = Number(body?.pending ?? 0);
  const outcome = body?.outcome ?? 'hash';
  if (!Number.isInteger(pending) || pending < 0 || !['hash', 'failed', 'never'].includes(outcome)) {
    return fail(400, 'invalid_input', 'pending must be a whole number and outcome hash, failed or never');
  }
  relayState(store).script = { pending, outcome, errorMessage: body?.errorMessage };
  return ok({ scripted: true });
}

function relayLog({ store }) {
  const state = relayState(store);
  return ok({ relays: [...state.relays.values()], reports: state.reports });
}

export const walletRelayControlRoutes = [
  { method: 'POST', path: '/wallet/relay', handle: setScript },
  { method: 'GET', path: '/wallet/relay', handle: relayLog },
];
