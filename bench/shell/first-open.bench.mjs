// The first open of each screen, after the first screen is drawn and the background loading had its time:
// from the click to the first frame that shows the screen, in the web app's desktop layout (Debian's Chromium,
// fake server on loopback). With BEFORE_DIR=<a built front end> the same clicks run on that build too, in
// interleaved rounds, side by side (for example the build before the screens were split into chunks).
// Run: node bench/shell/first-open.bench.mjs   (ROUNDS=n, default 3; SETTLE_MS, default 6000)
import { readFileSync, rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { approveQrSignIn, buildFrontend, CHROMIUM_ARGS, frame } from '../../tests/browser/harness.js';

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 6000);
const FRAME_MS = 1000 / 60;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Each step: what to click (a locator from the page), and what shows that the screen is drawn: a heading's
// text, or an element (CSS), or a button's text.
const STEPS = [
  ['settings', (p) => frame(p).getByRole('button', { name: 'Настройки' }), { heading: 'Интерфейс' }],
  ['privacy', (p) => settingsNav(p).getByRole('button', { name: 'Приватность' }), { heading: 'Приватность' }],
  ['blocked users', (p) => p.getByRole('button', { name: 'Заблокированные пользователи' }), { heading: 'Заблокированные' }],
  ['storage', (p) => settingsNav(p).getByRole('button', { name: 'Хранилище' }), { heading: 'Хранилище' }],
  ['own profile', (p) => frame(p).getByRole('button', { name: 'Профиль' }), { button: 'Изменить' }],
  ['chat list', (p) => frame(p).getByRole('button', { name: 'Чаты' }), { selector: 'input[type="search"]' }],
  ['a chat', (p) => p.getByRole('button', { name: /Алиса/ }).first(), { selector: '[aria-label="Вложение"]' }],
];
const settingsNav = (p) => p.getByRole('complementary', { name: 'Разделы настроек' });

/** Clicks `target` in the page and answers the milliseconds to the first frame that shows `shown`. */
function timeOpen(target, shown) {
  return target.evaluate(
    (el, { heading, selector, button }) =>
      new Promise((resolve) => {
        const hasText = (query, text) => [...document.querySelectorAll(query)].some((n) => n.textContent.trim() === text);
        const drawn = () =>
          heading ? hasText('h1, h2, h3, [role="heading"]', heading) : button ? hasText('button', button) : document.querySelector(selector) !== null;
        const start = performance.now();
        el.click();
        const check = () => (drawn() ? resolve(performance.now() - start) : requestAnimationFrame(check));
        requestAnimationFrame(check);
      }),
    shown,
  );
}

async function round(browser, base, server, username) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.goto(`${base}/`);
    await approveQrSignIn(server, page, username);
    await page.waitForTimeout(SETTLE_MS);
    const times = {};
    for (const [name, target, shown] of STEPS) {
      const locator = target(page);
      await locator.waitFor();
      times[name] = await Promise.race([timeOpen(locator, shown), page.waitForTimeout(20_000).then(() => {
        throw new Error(`${name}: not drawn within 20 s`);
      })]);
      await page.waitForTimeout(300);
    }
    return times;
  } finally {
    await context.close();
  }
}

const builds = [['now', buildFrontend(), true]];
if (process.env.BEFORE_DIR) builds.push(['before', process.env.BEFORE_DIR, false]);
const servers = [];
for (const [, appDir] of builds) {
  const server = await startDevServer({ appDir });
  await server.control('seed', { preset: 'demo' });
  servers.push(server);
}
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
try {
  const results = builds.map(() => []);
  for (let r = 0; r < ROUNDS; r += 1) {
    for (const [i] of builds.entries()) results[i].push(await round(browser, `${servers[i].url}/app`, servers[i], 'demo'));
  }
  console.log(`${ROUNDS} interleaved rounds, medians, click to the screen drawn (ms); load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  for (const [name] of STEPS) {
    const cells = builds.map(([label], i) => `${label} ${median(results[i].map((t) => t[name])).toFixed(1).padStart(7)}`);
    const diff = builds.length > 1 ? `   diff ${(median(results[0].map((t) => t[name])) - median(results[1].map((t) => t[name]))).toFixed(1)} (one frame ${FRAME_MS.toFixed(1)})` : '';
    console.log(`${name.padEnd(16)} ${cells.join('   ')}${diff}`);
  }
} finally {
  await browser.close();
  for (const server of servers) await server.stop();
  for (const [, appDir, own] of builds) if (own) rmSync(appDir, { recursive: true, force: true });
}
