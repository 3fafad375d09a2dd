// The chat list with 5,000 chats in Debian's Chromium against the fake server on loopback (web mode):
// mounting the list with the store already full to the first rows painted, scrolling it top to bottom
// (frame times), a search keystroke to its local results, and the PSS of the page's renderer.
// Run: node bench/chatlist/chatlist.bench.mjs
import { rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildFrontend, CHROMIUM_ARGS, rendererPssMb, frame } from '../../tests/browser/harness.js';

const CHATS = 5000;
const ROUNDS = 5;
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

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

/** Clicks a rail button and answers the time until the list's first row has been painted. */
function mountList(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const button = document.querySelector('nav button[aria-label="Чаты"], nav [title="Чаты"]') ??
          [...document.querySelectorAll('nav button')].find((b) => b.textContent?.includes('Чаты') || b.getAttribute('aria-label') === 'Чаты');
        const started = performance.now();
        button.click();
        const poll = () => {
          if (document.querySelector('[aria-label="Чаты"][role="list"] [role="listitem"]')) {
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
          } else requestAnimationFrame(poll);
        };
        poll();
      }),
  );
}

function scrollFrames(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const list = document.querySelector('.chat-list .list');
        const deltas = [];
        let last = performance.now();
        list.scrollTop = 0;
        const step = () => {
          const now = performance.now();
          deltas.push(now - last);
          last = now;
          list.scrollTop += 240;
          if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) resolve(deltas.slice(1));
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
}

function searchOnce(page, text) {
  return page.evaluate(
    (query) =>
      new Promise((resolve) => {
        const field = document.querySelector('input[aria-label="Поиск"]');
        const started = performance.now();
        field.value = query;
        field.dispatchEvent(new Event('input', { bubbles: true }));
        const poll = () => {
          if (document.querySelector('.chat-list section[aria-label="Чаты"] [data-chat-id]')) {
            requestAnimationFrame(() => resolve(performance.now() - started));
          } else requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
      }),
    text,
  );
}

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((t) => localStorage.setItem('brenvask.web.tokens', JSON.stringify(t)), tokens.tokens);
  const page = await context.newPage();
  await page.goto(`${server.url}/app/`);
  await frame(page).waitFor({ timeout: 60_000 });
  await page.locator('[aria-label="Чаты"][role="list"] [role="listitem"]').first().waitFor({ timeout: 60_000 });
  await page.waitForTimeout(1500);

  const mounts = [];
  for (let i = 0; i <= ROUNDS; i += 1) {
    await frame(page).getByRole('button', { name: 'Настройки' }).click();
    await page.locator('[aria-label="Чаты"][role="list"]').waitFor({ state: 'detached' });
    const ms = await mountList(page);
    if (i > 0) mounts.push(ms);
    await page.waitForTimeout(1500);
  }
  const frames = await scrollFrames(page);
  const searches = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    searches.push(await searchOnce(page, `Group ${4100 + i}`));
    await page.waitForTimeout(300);
  }
  const pss = await rendererPssMb(browser);
  console.log(`chat list, ${CHATS} chats, web mode, Chromium headless:`);
  console.log(`  mount with the store full to first rows painted: median ${median(mounts).toFixed(0)} ms, max ${Math.max(...mounts).toFixed(0)} ms (${ROUNDS} rounds; aim < 100 ms)`);
  console.log(`  scrolling top to bottom: ${frames.length} frames, p95 ${percentile(frames, 0.95).toFixed(1)} ms, max ${Math.max(...frames).toFixed(1)} ms (aim p95 < 16.7 ms)`);
  console.log(
    `  keystroke to local results: median ${median(searches).toFixed(0)} ms, of which ${(median(searches) - 380).toFixed(0)} ms beyond the debounce and the 380 ms minimum loading time (aim < 50 ms)`,
  );
  console.log(`  PSS of the page's renderer: ${pss.toFixed(0)} MB`);
  await context.close();
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
