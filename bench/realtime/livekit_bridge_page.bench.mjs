// The bridged signalling sockets from the page, the whole way: the desktop executable under Xvfb
// with the page's socket bridge (Android user agent), a socket to a loopback echo server, timed in
// the page from send() to the echo's message event. Counts the page's byte array and its JSON, the
// DevTools pipe both ways, the host's reading, the socket and the Base64 event.
// Run: node bench/realtime/livekit_bridge_page.bench.mjs (after make build)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { ANDROID_PHONE, appPage, attachToHost, launchHost, startXvfb, stopHost } from '../../tests/browser/harness.js';

const LARGE_ROUNDS = Number(process.env.LARGE_ROUNDS ?? 15);
const SMALL_ROUNDS = Number(process.env.SMALL_ROUNDS ?? 300);
const SCRIPTED_SERVER = fileURLToPath(new URL('../../tests/core/realtime/livekit_ws_server.mjs', import.meta.url));

function startEchoServer() {
  const child = spawn(process.execPath, [SCRIPTED_SERVER], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', (line) => resolve({ port: JSON.parse(line).port, child }));
    child.once('error', reject);
  });
}

const server = await startDevServer({});
const echo = await startEchoServer();
const x = await startXvfb();
const home = mkdtempSync(path.join(tmpdir(), 'korvallin-bridge-bench-'));
const host = launchHost({ display: x.display, serverUrl: server.url, home });
let browser;
try {
  browser = await attachToHost(host);
  const page = await appPage(browser);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setUserAgentOverride', { userAgent: ANDROID_PHONE.userAgent });
  await page.reload();
  await page.waitForFunction(() => typeof window.__KORVALLIN_API__ === 'string' && !String(window.WebSocket).includes('[native code]'));

  const result = await page.evaluate(
    async ({ url, largeRounds, smallRounds }) => {
      const ws = new WebSocket(url);
      if (!(ws.id >= 0)) throw new Error('the socket was not carried by the host');
      await new Promise((resolve, reject) => {
        ws.onopen = resolve;
        ws.onclose = (e) => reject(new Error(`closed ${e.code} ${e.reason}`));
      });
      let arrived = () => {};
      ws.onmessage = (e) => arrived(e.data);
      const roundTrips = async (bytes, rounds) => {
        const data = Uint8Array.from({ length: bytes }, (_, i) => i % 256);
        const took = [];
        for (let i = 0; i < rounds; i += 1) {
          const back = new Promise((resolve) => (arrived = resolve));
          const start = performance.now();
          ws.send(data);
          const got = await back;
          took.push(performance.now() - start);
          if (got.byteLength !== bytes) throw new Error(`echo of ${got.byteLength} bytes, not ${bytes}`);
        }
        took.sort((a, b) => a - b);
        return { median: took[Math.floor(took.length / 2)], worst: took[took.length - 1] };
      };
      const large = await roundTrips(1024 * 1024, largeRounds);
      const small = await roundTrips(1024, smallRounds);
      ws.close();
      // For reading the above: one trivial command there and back over the same pipe.
      const command = [];
      for (let i = 0; i < smallRounds; i += 1) {
        const start = performance.now();
        await window.__KORVALLIN_IPC__.invoke('app_version');
        command.push(performance.now() - start);
      }
      command.sort((a, b) => a - b);
      return { large, small, command: command[Math.floor(command.length / 2)] };
    },
    { url: `ws://127.0.0.1:${echo.port}/rtc/bench`, largeRounds: LARGE_ROUNDS, smallRounds: SMALL_ROUNDS },
  );
  const mb = (1024 * 1024) / 1e6;
  console.log(
    `1 MB round trip from the page: median ${result.large.median.toFixed(1)} ms (${(mb / (result.large.median / 1e3)).toFixed(1)} MB/s), ` +
      `worst ${result.large.worst.toFixed(1)} ms over ${LARGE_ROUNDS}`,
  );
  console.log(`1 KB echo from the page: median ${result.small.median.toFixed(2)} ms, worst ${result.small.worst.toFixed(2)} ms over ${SMALL_ROUNDS}`);
  console.log(`app_version from the page and back: median ${result.command.toFixed(2)} ms`);
} finally {
  await browser?.close().catch(() => undefined);
  await stopHost(host);
  x.xvfb.kill('SIGTERM');
  echo.child.kill('SIGTERM');
  await server.stop().catch(() => undefined);
  rmSync(home, { recursive: true, force: true });
}
