// A user's profile opened from the header of a direct chat, desktop layout, web mode, Debian's Chromium against
// the fake server on loopback: from the press to the hero painted from the appearance cache (aim < 100 ms), and to
// the frame after the server's profile answered.
// Run: node bench/settings/profile-open.bench.mjs
import { rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildFrontend, CHROMIUM_ARGS, frame } from '../../tests/browser/harness.js';

// Each round opens the chat afresh (the profile's code and the appearance cache stay warm).
const ROUNDS = 7;
const appDir = buildFrontend();
const server = await startDevServer({ appDir });
await server.control('seed', { preset: 'demo' });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });

const login = await (
  await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'demo', password: 'demo12345', client_device_id: 'bench-profile' }),
  })
).json();
const chats = await (await fetch(`${server.url}/api/v1/chats`, { headers: { Authorization: `Bearer ${login.tokens.access_token}` } })).json();
const chatId = chats.chats.find((s) => s.chat.type === 'direct' && s.peer?.username === 'alice').chat.id;
const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((t) => {
    localStorage.setItem('brenvask.web.tokens', JSON.stringify(t));
    localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1');
  }, login.tokens);
  const page = await context.newPage();
  const openChat = async () => {
    await page.goto(`${server.url}/app/?chat_id=${chatId}`);
    await frame(page).waitFor({ timeout: 60_000 });
    await page.locator(`.screen[data-chat-id="${chatId}"] .havatar`).waitFor();
    await page.waitForTimeout(1000);
  };

  const hero = [];
  const served = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await openChat();
    const times = await page.evaluate(
      (id) =>
        new Promise((resolve) => {
          const started = performance.now();
          const answered = new Promise((done) => {
            const seen = new PerformanceObserver((list) => {
              const entry = list.getEntries().find((e) => e.name.includes('/profile') && e.startTime >= started);
              if (!entry) return;
              seen.disconnect();
              requestAnimationFrame(() => done(performance.now() - started));
            });
            seen.observe({ type: 'resource', buffered: false });
          });
          const painted = new Promise((done) => {
            const look = () => {
              if (document.querySelector('.holder .backdrop .heading')) requestAnimationFrame(() => done(performance.now() - started));
              else requestAnimationFrame(look);
            };
            look();
          });
          document.querySelector(`.screen[data-chat-id="${id}"] .havatar`).click();
          Promise.all([painted, answered]).then(([h, s]) => resolve({ hero: h, served: s }));
        }),
      chatId,
    );
    hero.push(times.hero);
    served.push(times.served);
  }
  console.log(`user profile from a direct chat's header, ${ROUNDS} openings, desktop layout, Chromium headless:`);
  console.log(`  hero painted from the appearance cache: median ${median(hero).toFixed(1)} ms, slowest ${Math.max(...hero).toFixed(1)} ms (aim < 100 ms)`);
  console.log(`  frame after the server's profile answer: median ${median(served).toFixed(1)} ms, slowest ${Math.max(...served).toFixed(1)} ms`);
  await context.close();
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
