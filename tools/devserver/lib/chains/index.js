// The outside chain services' stand-ins, served under "/chains": "/chains/ton/v2" and
// "/chains/ton/v3" (TON HTTP API), "/chains/tonapi" (TON indexer), "/chains/tron" (TRON node).
// Requests are logged, delayed and failed by the same controls as the API.
import { fail, ok } from '../http/reply.js';
import { createRouter } from '../http/router.js';
import { DEMO_CHAINS } from './demo.js';
import { chainState, seedChains } from './state.js';
import { tonRoutes } from './ton.js';
import { tonapiRoutes } from './tonapi.js';
import { tronRoutes } from './tron.js';

export const CHAINS_PREFIX = '/chains';

export const chainsRouter = createRouter([...tonRoutes, ...tonapiRoutes, ...tronRoutes]);

function seed({ store, body }) {
  const problem = seedChains(store, body?.preset === 'demo' ? DEMO_CHAINS : body ?? {});
  return problem ? fail(400, 'invalid_input', problem) : ok({ seeded: true });
}

// What reached the chains: accepted TON messages and broadcast TRON transactions, and the accounts.
function chainLog({ store }) {
  const state = chainState(store);
  return ok({
    ton_sent: state.sent,
    tron_broadcast: state.tronBroadcast,
    ton: Object.fromEntries(state.ton),
    tron: Object.fromEntries(state.tron),
  });
}

export const chainControlRoutes = [
  { method: 'POST', path: '/chains/seed', handle: seed },
  { method: 'GET', path: '/chains', handle: chainLog },
];

export function seedDemoChains(store) {
  seedChains(store, DEMO_CHAINS);
}
