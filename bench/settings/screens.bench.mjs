// Profile, QR and log screens:
// - a user profile opened from a chat header in Debian's Chromium against the fake server on loopback:
//   the first open waits for the server, later opens paint the hero from the appearance cache (aim < 100 ms);
// - the QR fallback decode of a 960 px camera frame, with and without a code in it (aim < 60 ms);
// - the log page switching category filters over 8,000 entries (aim < 50 ms to the next painted frame).
// Run: node bench/settings/screens.bench.mjs
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { encode } from 'uqr';
import ts from 'typescript';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { ANDROID_PHONE, buildFrontend, CHROMIUM_ARGS, ROOT } from '../../tests/browser/harness.js';

const ROUNDS = 15;
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const percentile = (xs, p) => xs[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const figures = (xs) => `median ${percentile(xs, 0.5).toFixed(1)} ms, p95 ${percentile(xs, 0.95).toFixed(1)} ms, max ${xs.at(-1).toFixed(1)} ms`;

/** The page's own QR module, made a file node can import with its jsqr dependency resolved from the project. */
async function qrModule() {
  const dir = path.join(ROOT, 'node_modules', '.cache', 'bench-settings');
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'qrLogin.mjs');
  const source = readFileSync(path.join(ROOT, 'frontend/src/settings/qrLogin.ts'), 'utf8');
  writeFileSync(file, ts.transpileModule(source, { compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext } }).outputText);
  return import(pathToFileURL(file).href);
}

/** A 960×540 grey frame with a sign-in code of 300 px in the middle, as a camera held at arm's length sees it. */
function cameraFrame(withCode) {
  const [width, height] = [960, 540];
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i += 1) {
    const v = 120 + ((i * 2654435761) >>> 28);
    pixels.set([v, v, v, 255], i * 4);
  }
  if (withCode) {
    const modules = encode(`korvallin://qr-login?token=${'ab'.repeat(32)}`, { ecc: 'M', border: 0 }).data;
    const cells = modules.length + 8;
    const cell = Math.floor(300 / cells);
    const [left, top] = [(width - cells * cell) >> 1, (height - cells * cell) >> 1];
    for (let y = 0; y < cells * cell; y += 1) {
      for (let x = 0; x < cells * cell; x += 1) {
        const [r, c] = [Math.floor(y / cell) - 4, Math.floor(x / cell) - 4];
        const dark = r >= 0 && c >= 0 && r < cells - 8 && c < cells - 8 && modules[r][c];
        const v = dark ? 20 : 235;
        pixels.set([v, v, v, 255], ((top + y) * width + left + x) * 4);
      }
    }
  }
  return { pixels, width, height };
}

async function qrDecode() {
  const { decodeQrPixels } = await qrModule();
  for (const withCode of [true, false]) {
    const frame = cameraFrame(withCode);
    decodeQrPixels(frame.pixels, frame.width, frame.height);
    const times = [];
    for (let i = 0; i < ROUNDS; i += 1) {
      const started = performance.now();
      const text = decodeQrPixels(frame.pixels, frame.width, frame.height);
      times.push(performance.now() - started);
      if ((text !== null) !== withCode) throw new Error(`QR decode: unexpected ${text}`);
    }
    console.log(`QR fallback decode, 960×540 frame ${withCode ? 'with a code' : 'without a code (both polarities tried)'}: ${figures(sorted(times))}`);
  }
}

async function tokens(server) {
  const response = await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'demo', password: 'demo12345', client_device_id: 'bench-settings-screens' }),
  });
  return (await response.json()).tokens;
}

// Clicks a button in the page and waits until `shown` holds, then for the frame that shows it; answers the milliseconds.
// A button is named by its selector, or by its selector and exact text.
function timedClick(page, target, shown) {
  return page.evaluate(
    async ({ target, shown }) => {
      const find = (t) => [...document.querySelectorAll(t.selector)].find((e) => t.text === undefined || e.textContent.trim() === t.text);
      const holds = () => (shown.selected ? find(shown)?.getAttribute('aria-selected') === 'true' : !!document.querySelector(shown.selector));
      const started = performance.now();
      find(target).click();
      while (!holds()) await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
      return performance.now() - started;
    },
    { target, shown },
  );
}

async function screens() {
  const appDir = buildFrontend();
  const server = await startDevServer({ appDir });
  await server.control('seed', { preset: 'demo' });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
  try {
    const context = await browser.newContext(ANDROID_PHONE);
    const now = Date.now();
    const categories = ['NETWORK', 'CALL', 'AUTH', 'CHAT', 'SYSTEM', 'ERROR', 'WEBRTC', 'MEDIA'];
    const log = Array.from({ length: 8000 }, (_, i) => ({ id: i + 1, ts: now - 8000 + i, category: categories[i % categories.length], message: `entry ${i} ${'x'.repeat(60)}` }));
    await context.addInitScript(
      ([t, log]) => {
        localStorage.setItem('brenvask.web.tokens', JSON.stringify(t));
        localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1');
        localStorage.setItem('korvallin_dev_unlocked', '1');
        if (!sessionStorage.getItem('bench-log-seeded')) {
          localStorage.setItem('korvallin_dev_logs_v1', JSON.stringify(log));
          sessionStorage.setItem('bench-log-seeded', '1');
        }
      },
      [await tokens(server), log],
    );
    const page = await context.newPage();
    await page.goto(`${server.url}/app/`);
    const tabs = page.getByRole('navigation').filter({ hasText: 'Настройки' });
    await tabs.waitFor({ timeout: 30_000 });

    await page.getByText('Борис Иванов').first().click();
    const avatar = { selector: 'button.havatar[aria-label="Борис Иванов"]' };
    await page.locator(avatar.selector).waitFor();
    const hero = { selector: '[data-settings-page="Профиль"] .backdrop' };
    const opens = [];
    for (let i = 0; i < ROUNDS + 1; i += 1) {
      await page.waitForTimeout(150);
      opens.push(await timedClick(page, avatar, hero));
      await page.locator('[data-settings-page="Профиль"]').getByRole('button', { name: 'Назад' }).click();
      await page.locator('[data-settings-page="Профиль"]').waitFor({ state: 'detached' });
    }
    console.log(`user profile from a chat header, first open: ${opens[0].toFixed(1)} ms`);
    console.log(`user profile from a chat header, later opens, hero from the appearance cache (${ROUNDS} opens): ${figures(sorted(opens.slice(1)))}`);
    await page.getByRole('button', { name: 'Назад' }).first().click();

    await tabs.getByRole('button', { name: 'Настройки' }).click();
    await page.locator('[data-settings-page="Настройки"]').getByRole('button', { name: 'Логи' }).click();
    await page.getByRole('tablist', { name: 'Категории' }).waitFor();
    // NETWORK and ALL show the last 300 lines, CALL the last 1,500.
    const switches = { NETWORK: [], ALL: [], CALL: [] };
    for (let i = 0; i < ROUNDS; i += 1) {
      for (const filter of Object.keys(switches)) {
        const chip = { selector: '[aria-label="Категории"] button', text: filter };
        switches[filter].push(await timedClick(page, chip, { ...chip, selected: true }));
      }
    }
    for (const [filter, times] of Object.entries(switches)) {
      console.log(`log page, 8,000 entries, switch to ${filter} (${times.length} switches): ${figures(sorted(times))}`);
    }
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
    rmSync(appDir, { recursive: true, force: true });
  }
}

await qrDecode();
await screens();
