// Archiving 200 selected chats from the chat list in Debian's Chromium against the fake server on loopback (web mode,
// touch layout): one preferences command after another, then the list reload. Wall time from the press to the
// toast, and the list's longest frame meanwhile.
// Run: node bench/chatlist/archive.bench.mjs
import { rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { ANDROID_PHONE, buildFrontend, CHROMIUM_ARGS } from '../../tests/browser/harness.js';

const CHATS = 200;
const appDir = buildFrontend();
const server = await startDevServer({ appDir });
await server.control('seed', { preset: 'large', username: 'bench', chats: CHATS, messages: CHATS });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });

const tokens = await (
  await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'bench', password: 'bench12345', client_device_id: 'bench-device' }),
  })
).json();

try {
  // Tall enough that every row is drawn, so each can be selected.
  const context = await browser.newContext({ ...ANDROID_PHONE, viewport: { width: 400, height: CHATS * 72 + 400 } });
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
  console.log(`archiving ${count} selected chats, web mode, touch layout (400 × 800), Chromium headless, fake server on loopback:`);
  console.log(`  press to toast: ${result.wall.toFixed(0)} ms (aim < 2000 ms)`);
  console.log(`  longest frame of the list meanwhile: ${result.longest.toFixed(1)} ms (aim < 50 ms)`);
  await context.close();
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
