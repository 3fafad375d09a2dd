// Web start of a signed-in account with 1,000 chats: from opening the page to the frame, in Debian's Chromium
// against the fake server on loopback. Also counts the account downloads (GET /sync) of one start.
// Run: node bench/frontend/web-start.bench.mjs
import { rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildFrontend, CHROMIUM_ARGS, frame } from '../../tests/browser/harness.js';

const ROUNDS = 5;
const appDir = buildFrontend();
const server = await startDevServer({ appDir });
await server.control('seed', { preset: 'large', username: 'bench', chats: 1000, messages: 20000 });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });

async function signedInTokens() {
  const response = await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'bench', password: 'bench12345', client_device_id: 'bench-device' }),
  });
  return (await response.json()).tokens;
}

const syncs = async () => (await server.control('requests?path=/api/v1/sync')).requests.length;

try {
  const times = [];
  let downloads = 0;
  for (let i = 0; i <= ROUNDS; i += 1) {
    const tokens = await signedInTokens();
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript((t) => localStorage.setItem('brenvask.web.tokens', JSON.stringify(t)), tokens);
    const page = await context.newPage();
    const before = await syncs();
    const started = performance.now();
    await page.goto(`${server.url}/app/`);
    await frame(page).waitFor({ timeout: 30_000 });
    // The list is drawn when the frame shows; the chat list screen itself comes with a later issue.
    const elapsed = performance.now() - started;
    // A second download would start right after the first start-up steps; give it the time to show.
    await page.waitForTimeout(1000);
    if (i > 0) {
      times.push(elapsed);
      downloads = (await syncs()) - before;
    }
    await context.close();
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(
    `web start to the frame, 1,000 chats: median ${median.toFixed(0)} ms, min ${times[0].toFixed(0)} ms, max ${times.at(-1).toFixed(0)} ms (${ROUNDS} rounds); GET /sync per start: ${downloads}`,
  );
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
