// wallet_send of the demo wallet through `korvallin-cli --serve` against the fake server: through
// the relay with three pending polls (aim: 1.5 s of polling plus under 50 ms of our own), through
// the direct road (aim: under 100 ms), and an inline command's latency while four relay sends
// poll (aim: within 1 ms of idle).
// Run: node bench/wallet/wallet-send.bench.mjs   (KORVALLIN_BUILD_DIR picks the build)
import { DEMO_WALLET_PHRASE } from '../../tools/devserver/lib/chains/demo.js';
import { startDemoWalletHost } from './demo_wallet_host.mjs';

const RUNS = 5;
const PEER_TON = 'EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPrHF';
const PEER_TRON = 'TMQjoFRWsXC2bhakby1ZPL5fEpaafEzUbx';

const { server, host, call, stop } = await startDemoWalletHost();

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function sends(label, args) {
  const times = [];
  for (let i = 0; i < RUNS; i += 1) times.push((await call('wallet_send', args)).ms);
  console.log(`${label}: median ${median(times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms`);
}

async function inlineLatency() {
  const times = [];
  for (let i = 0; i < 200; i += 1) times.push((await call('api_base')).ms);
  return median(times);
}

try {
  await call('login', { username: 'demo', password: 'demo12345' });
  await call('wallet_restore', { mode: 'standard', mnemonic: DEMO_WALLET_PHRASE });
  await call('wallet_get_address', { network: 'ton', coin: 'ton' });
  console.log(`demo wallet, ${RUNS} sends each:`);
  await server.control('wallet/relay', { pending: 3 });
  await sends('TON through the relay, 3 pending polls', { network: 'ton', coin: 'ton', toAddress: PEER_TON, amount: '0.01' });
  await sends('TRX through the relay, 3 pending polls', { network: 'trc', coin: 'ton', toAddress: PEER_TRON, amount: '0.01' });
  await server.control('fail', { path: '/wallet/relay/prepare', persist: true, status: 503, body: { error: { code: 'relay_unavailable', message: 'down' } } });
  await sends('TON direct', { network: 'ton', coin: 'ton', toAddress: PEER_TON, amount: '0.01' });
  await sends('TRX direct', { network: 'trc', coin: 'ton', toAddress: PEER_TRON, amount: '0.01' });
  await server.control('faults', undefined, 'DELETE');

  const idle = await inlineLatency();
  await server.control('wallet/relay', { pending: 40 });
  const polling = [1, 2, 3, 4].map(() => host.call('wallet_send', { network: 'trc', coin: 'ton', toAddress: PEER_TRON, amount: '0.01' }));
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const busy = await inlineLatency();
  await Promise.all(polling);
  console.log(`inline api_base: median ${idle.toFixed(3)} ms idle, ${busy.toFixed(3)} ms while four relay sends poll`);
} finally {
  await stop();
}
