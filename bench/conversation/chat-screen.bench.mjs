// The chat screen in Debian's Chromium against the fake server on loopback, a chat of 10,000 messages:
// opening it to its last message painted, scrolling from the end to the top (frame times, each older
// part inserted), and 1,000 messages arriving while it is open (the longest frame).
// Run: node bench/conversation/chat-screen.bench.mjs
import { rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildFrontend, CHROMIUM_ARGS, frame } from '../../tests/browser/harness.js';

const MESSAGES = 10_000;
const appDir = buildFrontend();
const server = await startDevServer({ appDir });
const seeded = await server.control('seed', { preset: 'large', username: 'bench', chats: 1, messages: MESSAGES });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });

const login = await (
  await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'bench', password: 'bench12345', client_device_id: 'bench-device' }),
  })
).json();
const chats = await (await fetch(`${server.url}/api/v1/chats`, { headers: { Authorization: `Bearer ${login.tokens.access_token}` } })).json();
const chatId = chats.chats[0].chat.id;
const lastText = `Message ${MESSAGES - 1} in chat 0`;

const quantile = (list, q) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * q))];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((t) => localStorage.setItem('brenvask.web.tokens', JSON.stringify(t)), login.tokens);
  const page = await context.newPage();
  // Times the screen from its creation to the frame after its last message is in the page.
  await page.addInitScript((text) => {
    new MutationObserver((_, observer) => {
      if (window.__openStart === undefined && document.querySelector('.screen[data-chat-id]')) window.__openStart = performance.now();
      if (window.__openStart === undefined) return;
      const last = [...document.querySelectorAll('.message-anchor')].at(-1);
      if (last?.textContent.includes(text)) {
        observer.disconnect();
        requestAnimationFrame(() => (window.__openPainted = performance.now()));
      }
    }).observe(document, { childList: true, subtree: true });
  }, lastText);
  await page.goto(`${server.url}/app/?chat_id=${chatId}`);
  await frame(page).waitFor({ timeout: 60_000 });
  await page.waitForFunction(() => window.__openPainted !== undefined, null, { timeout: 60_000 });
  const open = await page.evaluate(() => ({ screen: window.__openPainted - window.__openStart, page: window.__openPainted }));
  console.log(
    `open a chat of ${MESSAGES} messages to its last message painted: ${fmt(open.screen)} from the screen's creation (aim < 150 ms);` +
      ` ${fmt(open.page)} from the page's start, sign-in restore and sync included`,
  );

  // Scroll from the end to the top, 600 px a frame, recording every frame and the inserts of older parts.
  const scroll = await page.evaluate(async () => {
    const scroller = document.querySelector('.scroll.messages');
    const frames = [];
    const inserts = [];
    let last = performance.now();
    let count = document.querySelectorAll('.message-anchor').length;
    for (let guard = 0; guard < 20_000; guard += 1) {
      const before = performance.now();
      scroller.scrollTop = Math.max(0, scroller.scrollTop - 600);
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      frames.push(now - last);
      last = now;
      const drawn = document.querySelectorAll('.message-anchor').length;
      if (drawn !== count) inserts.push(now - before);
      count = drawn;
      if (scroller.scrollTop === 0 && document.querySelector('.older') === null) {
        await new Promise((r) => setTimeout(r, 300));
        if (scroller.scrollTop === 0 && document.querySelectorAll('.message-anchor').length === count) break;
      }
    }
    return { frames, inserts, drawn: count };
  });
  console.log(
    `scroll ${MESSAGES} loaded messages end to top: ${scroll.frames.length} frames, p95 ${fmt(quantile(scroll.frames, 0.95))}` +
      ` (aim < 16.7 ms), median ${fmt(quantile(scroll.frames, 0.5))}, longest ${fmt(Math.max(...scroll.frames))} (aim none over 50 ms), over 50 ms: ${scroll.frames.filter((f) => f > 50).length};` +
      ` ${scroll.inserts.length} older parts inserted, longest ${fmt(Math.max(0, ...scroll.inserts))} (aim < 50 ms); ${scroll.drawn} drawn at the top`,
  );

  await context.close();

  // A fresh page with the chat open at its end: 1,000 messages arrive over the socket while the longest frame is watched.
  const live = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await live.addInitScript((t) => localStorage.setItem('brenvask.web.tokens', JSON.stringify(t)), login.tokens);
  const page2 = await live.newPage();
  await page2.goto(`${server.url}/app/?chat_id=${chatId}`);
  await page2.locator('.message-anchor', { hasText: lastText }).waitFor({ timeout: 60_000 });
  await page2.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (now) => {
      window.__frames.push(now - last);
      last = now;
      if (!window.__stopFrames) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const t0 = Date.parse('2030-01-01T00:00:00Z');
  for (let i = 0; i < 1000; i += 1) {
    const message = { id: `live${i}`, chat_id: chatId, sender_id: 'peer', text: `Новое ${i}`, created_at: new Date(t0 + i * 1000).toISOString() };
    await server.control('ws/push', { username: 'bench', type: 'message.new', payload: message });
  }
  const done = await page2
    .locator('.message-anchor', { hasText: 'Новое 999' })
    .waitFor({ timeout: 60_000 })
    .then(() => true, () => false);
  const frames = await page2.evaluate(() => {
    window.__stopFrames = true;
    return window.__frames;
  });
  console.log(
    `1,000 incoming messages into an open chat of ${MESSAGES}: ${done ? 'all drawn' : 'NOT all drawn within 60 s'},` +
      ` longest frame ${fmt(Math.max(...frames))} (aim < 100 ms) over ${frames.length} frames`,
  );
  await live.close();
  console.log(`(seeded ${seeded.messages} messages)`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
