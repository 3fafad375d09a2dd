// The TON indexer stand-in: accounts, jetton balances and wallet seqnos, behind a bearer key.
// Account ids must arrive with ":" encoded as "%3A" (a "/" cannot arrive unencoded at all).
import { ok } from '../http/reply.js';
import { TON_USDT_MASTER, chainState, tonAccount } from './state.js';

const tonapiError = (status, error) => ({ status, body: { error } });

// The id as sent, before the router decoded it.
function rawId(rawPath, prefix) {
  return rawPath.slice(rawPath.indexOf(prefix) + prefix.length).split('/')[0];
}

function guard({ store, headers, rawPath }, prefix) {
  const key = chainState(store).tonapiKey;
  if (key && headers.authorization !== `Bearer ${key}`) return tonapiError(401, 'unauthorized');
  if (rawId(rawPath, prefix).includes(':')) return tonapiError(400, 'account id must be percent-encoded');
  return null;
}

function account(ctx) {
  const denied = guard(ctx, '/v2/accounts/');
  if (denied) return denied;
  const { key, account: found } = tonAccount(ctx.store, ctx.params.id);
  if (!key) return tonapiError(400, "can't decode address");
  return ok({ address: key, balance: String(found.balance), status: found.state === 'active' ? 'active' : found.state });
}

function jettons(ctx) {
  const denied = guard(ctx, '/v2/accounts/');
  if (denied) return denied;
  const { key, account: found } = tonAccount(ctx.store, ctx.params.id);
  if (!key) return tonapiError(400, "can't decode address");
  const balances = found.usdt?.wallet
    ? [{ balance: String(found.usdt.balance ?? '0'), jetton: { address: TON_USDT_MASTER, symbol: 'USD₮', decimals: 6 }, wallet_address: { address: found.usdt.wallet } }]
    : [];
  return ok({ balances });
}

function seqno(ctx) {
  const denied = guard(ctx, '/v2/wallet/');
  if (denied) return denied;
  const { key, account: found } = tonAccount(ctx.store, ctx.params.id);
  if (!key) return tonapiError(400, "can't decode address");
  return found.state === 'active' ? ok({ seqno: found.seqno }) : tonapiError(404, 'entity not found');
}

export const tonapiRoutes = [
  { method: 'GET', path: '/tonapi/v2/accounts/:id', handle: account },
  { method: 'GET', path: '/tonapi/v2/accounts/:id/jettons', handle: jettons },
  { method: 'GET', path: '/tonapi/v2/wallet/:id/seqno', handle: seqno },
];
