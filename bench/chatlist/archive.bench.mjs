// Archiving 200 selected chats from the chat list in Debian's Chromium against the fake server on loopback (web mode,
// touch layout): one preferences command after another, then the list reload. Wall time from the press to the
// toast, and the list's longest frame meanwhile; a few rounds, each on a fresh account, since a busy machine
// makes any one of them an outlier.
// Run: node bench/chatlist/archive.bench.mjs
import { rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { ANDROID_PHONE, buildFrontend, CHROMIUM_ARGS } from '../../tests/browser/harness.js';

const CHATS = 200;
const ROUNDS = 3;
const appDir = buildFrontend();
const server = await startDevServer({ appDir });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });

async function round(n) {
  const username = `bench${n}`;
  await server.control('seed', { preset: 'large', username, chats: CHATS, messages: CHATS });
  const tokens = await (
    await fetch(`${server.url}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username, password: 'bench12345', client_device_id: `bench-device-${n}` }),
    })
  ).json();
  // Tall enough that every row is drawn, so each can be selected.
  const context = await browser.newContext({ ...ANDROID_PHONE, viewport: { width: 400, height: CHATS * 72 + 400 } });
  try {
    await context.addInitScript((t) => localStorage.setItem('brenvask.web.tokens', JSON.stringify(t)), tokens.tokens);
    const page = await context.newPage();
    await page.goto(`${server.url}/app/`);
    const rows = page.locator('[aria-label="Чаты"][role="list"] [data-chat-id]');
    await rows.nth(CHATS - 1).waitFor({ timeout: 60_000 });
    await page.waitForTimeout(1500);
    await rows.first().dispatchEvent('contextmenu');
    const count = await rows.count();
    for (let i = 1; i < count; i += 1) await rows.nth(i).dispatchEvent('click');
    const bar = page.getByRole('toolbar', { name: 'Выбранные чаты' });
    await bar.getByText(String(count), { exact: true }).waitFor();
    // Back to a phone's window for the measurement: a screen 15,000 px tall would time the painting of rows no
    // phone shows.
    await page.setViewportSize(ANDROID_PHONE.viewport);
    await page.waitForTimeout(500);

    const result = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const button = document.querySelector('[role="toolbar"] button[aria-label="Архив"]');
          const deltas = [];
          let last = performance.now();
          const started = last;
          let done = false;
          const frame = () => {
            const now = performance.now();
            deltas.push(now - last);
            last = now;
            if (!done) requestAnimationFrame(frame);
          };
          requestAnimationFrame(frame);
          button.click();
          const poll = () => {
            if (document.body.textContent?.includes('Перемещено в архив')) {
              done = true;
              resolve({ wall: performance.now() - started, longest: Math.max(...deltas.slice(1)) });
            } else setTimeout(poll, 5);
          };
          poll();
        }),
    );
    return { count, ...result };
  } finally {
    await context.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  const results = [];
  for (let n = 1; n <= ROUNDS; n += 1) results.push(await round(n));
  console.log(
    `archiving ${results[0].count} selected chats, web mode, touch layout (400 × 800), Chromium headless, fake server on loopback, ` +
      `${ROUNDS} rounds, load average ${loadavg()[0].toFixed(1)}:`,
  );
  const walls = results.map((r) => r.wall);
  const frames = results.map((r) => r.longest);
  console.log(`  press to toast: median ${median(walls).toFixed(0)} ms, rounds ${walls.map((w) => w.toFixed(0)).join(' / ')} ms (aim < 2000 ms)`);
  console.log(
    `  longest frame of the list meanwhile: median ${median(frames).toFixed(1)} ms, worst ${Math.max(...frames).toFixed(1)} ms (aim < 50 ms)`,
  );
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
