// One-to-one conference calls end to end: two users on test pages in real Chromium (fake devices),
// the real conference SDK, and the fake server's conference forwarding their media on loopback.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { CHROMIUM_ARGS, ROOT } from './harness.js';

const FIXTURE = path.join(ROOT, 'tests/browser/fixtures/conference');
const MEDIA_ARGS = [
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
  '--auto-select-desktop-capture-source=Entire screen',
];

let appDir;
let server;
let browser;

before(async () => {
  appDir = await mkdtemp(path.join(tmpdir(), 'conference-page-'));
  await build({
    root: FIXTURE,
    base: './',
    logLevel: 'error',
    configFile: false,
    define: { __APP_VERSION__: JSON.stringify('conference') },
    build: { outDir: appDir, emptyOutDir: true },
  });
  server = await startDevServer({ demo: true, appDir });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (appDir) await rm(appDir, { recursive: true, force: true });
});

async function signedIn(username, password) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.url}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  const id = await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, password]);
  await page.waitForFunction(() => window.harness.isConnected());
  return { page, id, close: () => context.close() };
}

const callState = (side) => side.page.evaluate(() => window.harness.state()?.state ?? null);
const waitState = (side, state, timeout = 15000) =>
  side.page.waitForFunction((s) => (window.harness.state()?.state ?? null) === s, state, { timeout });

/** A calls B, B rings and accepts; both end "active". */
async function connectedPair() {
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  assert.equal(await a.page.evaluate((peer) => window.harness.call(peer), b.id), null);
  await waitState(b, 'incoming');
  assert.equal(await b.page.evaluate(() => window.harness.accept()), null);
  await Promise.all([waitState(a, 'active'), waitState(b, 'active')]);
  return { a, b };
}

async function inboundGrows(side, kind, field) {
  const first = (await side.page.evaluate((k) => window.harness.inbound(k), kind))[field];
  await side.page.waitForFunction(
    ([k, f, before]) => window.harness.inbound(k).then((now) => now[f] > before),
    [kind, field, first],
    { timeout: 15000, polling: 250 },
  );
}

test('a call rings, is accepted, and each side receives the other\'s audio', async () => {
  const { a, b } = await connectedPair();
  await Promise.all([inboundGrows(a, 'audio', 'bytes'), inboundGrows(b, 'audio', 'bytes')]);
  await a.page.evaluate(() => window.harness.end());
  await waitState(b, null);
  assert.equal(await callState(a), null);
  await a.close();
  await b.close();
});
