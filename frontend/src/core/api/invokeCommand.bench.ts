// @vitest-environment jsdom
// Calls per second through invokeCommand: a fake host bridge (wrapper and log cost only)
// and web mode against the fake server on loopback. Run: npx vitest bench --run --config frontend/vite.config.ts
import { afterAll, bench, describe } from 'vitest';
import { clearDevLog } from '../platform/devLog';
import { invokeCommand } from './invokeCommand';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { createWebClient } from '../transport/webClient';
import { createWebCommandFallback } from '../transport/webFallback';
import { createWebRealtime } from '../transport/webRealtime';
import { installWebCommandFallback } from '../transport/webRuntime';

const HERE = import.meta.url;
const START = new URL('../../../tools/devserver/testing/start.js', HERE).href;

interface DevServer {
  url: string;
  stop: () => Promise<void>;
}

// Set up before the benches run: the bench runner warms tasks up before their own hooks.
const { startDevServer } = (await import(/* @vite-ignore */ START)) as { startDevServer: (o: object) => Promise<DevServer> };
const server = await startDevServer({ demo: true });
(window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__ = server.url;
const client = createWebClient();
const web = createWebCommandFallback({ client, realtime: createWebRealtime({ client }) });
installWebCommandFallback(web);
await web('login', { username: 'demo', password: 'demo12345' });

/** The log grows by two entries a call; keep it from dominating long runs. */
const trimLog = () => clearDevLog();

describe('invokeCommand', () => {
  afterAll(() => server.stop());

  bench('host bridge (fake): app_version', async () => {
    const bridge = installFakeBridge(() => '0.0.79');
    await invokeCommand('app_version');
    bridge.uninstall();
    trimLog();
  });

  bench('web mode, local answer: is_authenticated', () => invokeCommand('is_authenticated').then(trimLog));

  bench('web mode, one REST call to the fake server: full_sync', () => invokeCommand('full_sync').then(trimLog));
});
