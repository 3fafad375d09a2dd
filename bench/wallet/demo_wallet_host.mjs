// The demo server with its chain stand-ins and one `korvallin-cli --serve` host pointed at them,
// for the wallet benchmarks; `call` throws on a failed answer.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { DEMO_TONAPI_KEY } from '../../tools/devserver/lib/chains/demo.js';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { startHost } from '../runtime/serve_host.mjs';

export async function startDemoWalletHost() {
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
  return {
    server,
    host,
    async call(name, args) {
      const answer = await host.call(name, args);
      if (!answer.ok) throw new Error(`${name}: ${JSON.stringify(answer.error)}`);
      return answer;
    },
    async stop() {
      await host.stop();
      await server.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
