// One balance snapshot and one history of the demo wallet through `korvallin-cli --serve`
// against the fake server's chain stand-ins: wall time and the number of chain requests.
// With --stalled every chain request is held past its time limit (this takes minutes).
// Run: node bench/wallet/wallet-reads.bench.mjs [--stalled]   (KORVALLIN_BUILD_DIR picks the build)
import { DEMO_WALLET_PHRASE } from '../../tools/devserver/lib/chains/demo.js';
import { startDemoWalletHost } from './demo_wallet_host.mjs';

const RUNS = 5;
const stalled = process.argv.includes('--stalled');

const { server, call, stop } = await startDemoWalletHost();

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
  await stop();
}
