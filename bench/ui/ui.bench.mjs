// The application a user sees: bundle size on the wire, and time to an interactive sign-in screen.
// Run: node bench/ui/ui.bench.mjs [runs]   (KORVALLIN_BUILD_DIR picks the desktop executable; default build/)
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, attachToHost, buildFrontend, CHROMIUM_ARGS, DESKTOP_EXE, launchHost, startXvfb, stopHost } from '../../tests/browser/harness.js';

const RUNS = Number(process.argv[2] ?? 10);

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    return statSync(full).isDirectory() ? files(full) : [full];
  });
}

function sizeTable(dir) {
  const groups = new Map();
  for (const file of files(dir)) {
    const kind = /\.(js|css|html)$/.exec(file)?.[1] ?? (/\.woff2?$/.test(file) ? 'fonts' : 'images and other');
    const body = readFileSync(file);
    const g = groups.get(kind) ?? { files: 0, raw: 0, gzip: 0, brotli: 0 };
    g.files += 1;
    g.raw += body.length;
    // Fonts and PNGs are compressed already; they travel (and are embedded) as they are.
    const packs = kind === 'js' || kind === 'css' || kind === 'html';
    g.gzip += packs ? gzipSync(body, { level: 9 }).length : body.length;
    g.brotli += packs ? brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length : body.length;
    groups.set(kind, g);
  }
  return groups;
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(0)} ms, p90 ${at(0.9).toFixed(0)} ms, min ${s[0].toFixed(0)} ms (${s.length} runs)`;
};

const qrShownAt = (page) =>
  page.waitForFunction(() => (document.querySelector('[data-qr-content] svg') && !document.querySelector('[aria-busy="true"]') ? Date.now() : 0), null, { polling: 'raf', timeout: 30_000 }).then((h) => h.jsonValue());
const frameShownAt = (page) =>
  page.waitForFunction(() => (document.querySelector('nav[aria-label="TARNIVElkos Desktop"]') ? Date.now() : 0), null, { polling: 'raf', timeout: 30_000 }).then((h) => h.jsonValue());

async function webMode(appDir) {
  const server = await startDevServer({ appDir });
  await server.control('seed', { preset: 'demo' });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
  const toQr = [];
  const toFrame = [];
  try {
    for (let i = 0; i < RUNS; i += 1) {
      const context = await browser.newContext();
      const page = await context.newPage();
      const start = Date.now();
      await page.goto(`${server.url}/app/`, { waitUntil: 'commit' });
      toQr.push((await qrShownAt(page)) - start);
      const content = await page.locator('[data-qr-content]').getAttribute('data-qr-content');
      const approved = Date.now();
      await server.control('qr/approve', { username: 'demo', token: new URL(content).searchParams.get('token') });
      toFrame.push((await frameShownAt(page)) - approved);
      await context.close();
    }
  } finally {
    await browser.close();
    await server.stop();
  }
  return { toQr, toFrame };
}

async function desktop() {
  const server = await startDevServer({});
  const { display, xvfb } = await startXvfb();
  const toQr = [];
  try {
    for (let i = 0; i < Math.min(RUNS, 5); i += 1) {
      const home = mkdtempSync(path.join(tmpdir(), 'korvallin-bench-'));
      const start = Date.now();
      const host = launchHost({ display, serverUrl: server.url, home });
      const browser = await attachToHost(host);
      const page = await appPage(browser);
      toQr.push((await qrShownAt(page)) - start);
      await browser.close().catch(() => undefined);
      await stopHost(host);
      rmSync(home, { recursive: true, force: true });
    }
  } finally {
    xvfb.kill('SIGTERM');
    await server.stop();
  }
  return toQr;
}

const appDir = buildFrontend();
try {
  console.log('bundle (frontend build):');
  let total = { raw: 0, gzip: 0, brotli: 0 };
  for (const [kind, g] of sizeTable(appDir)) {
    console.log(`  ${kind.padEnd(16)} ${String(g.files).padStart(3)} files  raw ${kb(g.raw).padStart(10)}  gzip ${kb(g.gzip).padStart(10)}  brotli ${kb(g.brotli).padStart(10)}`);
    total = { raw: total.raw + g.raw, gzip: total.gzip + g.gzip, brotli: total.brotli + g.brotli };
  }
  console.log(`  ${'total'.padEnd(16)}            raw ${kb(total.raw).padStart(10)}  gzip ${kb(total.gzip).padStart(10)}  brotli ${kb(total.brotli).padStart(10)}`);

  const web = await webMode(appDir);
  console.log(`web mode, navigation to interactive sign-in screen: ${stats(web.toQr)}`);
  console.log(`web mode, approval to the frame: ${stats(web.toFrame)}`);

  const exe = DESKTOP_EXE;
  if (existsSync(exe) && existsSync('/usr/bin/Xvfb')) {
    console.log(`desktop (${exe}) under Xvfb, launch to interactive sign-in screen: ${stats(await desktop())}`);
  } else {
    console.log(`desktop: skipped, no ${exe}`);
  }
} finally {
  rmSync(appDir, { recursive: true, force: true });
}
