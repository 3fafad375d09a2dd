// One balance snapshot and one history of the demo wallet through `korvallin-cli --serve`
// against the fake server's chain stand-ins: wall time and the number of chain requests.
// With --stalled every chain request is held past its time limit (this takes minutes).
// Run: node bench/wallet/wallet-reads.bench.mjs [--stalled]   (KORVALLIN_BUILD_DIR picks the build)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { DEMO_TONAPI_KEY, DEMO_WALLET_PHRASE } from '../../tools/devserver/lib/chains/demo.js';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { startHost } from '../runtime/serve_host.mjs';

const RUNS = 5;
const stalled = process.argv.includes('--stalled');

const server = await startDevServer({ demo: true });
Object.assign(process.env, {
  KORVALLIN_TON_API_V2: `${server.url}/chains/ton/v2`,
  KORVALLIN_TON_API_V3: `${server.url}/chains/ton/v3`,
  KORVALLIN_TONAPI_BASE: `${server.url}/chains/tonapi`,
  KORVALLIN_TONAPI_KEY: DEMO_TONAPI_KEY,
  KORVALLIN_TRON_API: `${server.url}/chains/tron`,
  KORVALLIN_TRON_API_KEY: 'bench-tron-key',
});
const dir = mkdtempSync(path.join(tmpdir(), 'korvallin-wallet-bench-'));
const host = startHost(server.url, dir);

async function call(name, args) {
  const answer = await host.call(name, args);
  if (!answer.ok) throw new Error(`${name}: ${JSON.stringify(answer.error)}`);
  return answer;
}

async function measure(name) {
  const times = [];
  let requests = 0;
  let warning;
  for (let i = 0; i < (stalled ? 1 : RUNS); i += 1) {
    await server.control('requests', undefined, 'DELETE');
    const answer = await call(name);
    times.push(answer.ms);
    requests = (await server.control('requests?path=/chains')).requests.length;
    warning = answer.value.warning;
  }
  times.sort((a, b) => a - b);
  console.log(`${name}: median ${times[Math.floor(times.length / 2)].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms, ` +
              `${requests} chain requests${warning ? `, warning "${warning}"` : ''}`);
}

try {
  await call('login', { username: 'demo', password: 'demo12345' });
  await call('wallet_restore', { mode: 'standard', mnemonic: DEMO_WALLET_PHRASE });
  if (stalled) await server.control('delay', { path: '/chains/*', ms: 20000, persist: true });
  console.log(stalled ? 'every chain service stalling (20 s per request):' : `demo wallet, ${RUNS} runs each:`);
  await measure('wallet_get_balance');
  await measure('wallet_get_history');
} finally {
  await host.stop();
  await server.stop();
  rmSync(dir, { recursive: true, force: true });
}
