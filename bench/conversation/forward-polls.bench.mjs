// The message menu's forward dialog over 5,000 chats (time from "Переслать" to the list painted, then each search
// keystroke to its frame), and a chat of 1,000 polls receiving 100 vote updates (the longest frame meanwhile), in
// Debian's Chromium against the fake server on loopback, desktop layout, web mode.
// Run: node bench/conversation/forward-polls.bench.mjs
import { rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildFrontend, CHROMIUM_ARGS, frame } from '../../tests/browser/harness.js';

const CHATS = 5_000;
const POLLS = 1_000;
const VOTES = 100;
const appDir = buildFrontend();
const server = await startDevServer({ appDir });
await server.control('seed', { preset: 'large', username: 'bench', chats: CHATS, messages: CHATS });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });

async function signIn(username, password) {
  const reply = await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username, password, client_device_id: `bench-${username}` }),
  });
  return (await reply.json()).tokens;
}
const call = async (tokens, method, path, body) => {
  const reply = await fetch(`${server.url}/api/v1${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${tokens.access_token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (reply.status >= 400) throw new Error(`${method} ${path}: ${reply.status}`);
  return reply.json();
};

const fmt = (ms) => `${ms.toFixed(1)} ms`;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function openedPage(tokens, chatId) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((t) => localStorage.setItem('brenvask.web.tokens', JSON.stringify(t)), tokens);
  await context.addInitScript(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
  const page = await context.newPage();
  await page.goto(`${server.url}/app/?chat_id=${chatId}`);
  await frame(page).waitFor({ timeout: 60_000 });
  await page.locator(`.screen[data-chat-id="${chatId}"] .message-anchor`).first().waitFor({ timeout: 60_000 });
  await page.waitForTimeout(1500);
  return { context, page };
}

const owner = await signIn('bench', 'bench12345');
try {
  const list = await call(owner, 'GET', '/chats');
  const group = list.chats.find((s) => s.chat.type === 'group');
  const groupId = group.chat.id;

  // Forward dialog: from the menu item's click to the frame after the list of chats is in the page.
  {
    const { context, page } = await openedPage(owner, groupId);
    await page.locator('.message-anchor .bubble').last().click({ button: 'right' });
    const item = page.getByRole('menu').getByRole('menuitem', { name: 'Переслать' });
    await item.waitFor();
    const open = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const item = [...document.querySelectorAll('[role="menuitem"]')].find((el) => el.textContent?.includes('Переслать'));
          const started = performance.now();
          const watch = () => {
            if (document.querySelector('[role="dialog"] [role="listbox"] [role="option"]')) {
              requestAnimationFrame(() => resolve(performance.now() - started));
            } else requestAnimationFrame(watch);
          };
          item.click();
          watch();
        }),
    );
    const rows = await page.locator('[role="dialog"] [role="option"]').count();
    const keys = await page.evaluate(async () => {
      const field = document.querySelector('[role="dialog"] input[type="search"]');
      const times = [];
      for (const text of ['P', 'Pe', 'Pee', 'Peer', 'Peer ', 'Peer 4', 'Peer 49', 'Peer 4', 'Peer', '']) {
        const started = performance.now();
        field.value = text;
        field.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));
        times.push(performance.now() - started);
      }
      return times;
    });
    console.log(`forward dialog over ${CHATS} chats (${rows} rows drawn), desktop layout, Chromium headless:`);
    console.log(`  "Переслать" to the list painted: ${fmt(open)} (aim < 200 ms)`);
    console.log(`  search keystroke to its frame: median ${fmt(median(keys))}, longest ${fmt(Math.max(...keys))} (aim < 30 ms)`);
    await context.close();
  }

  // Polls: 1,000 in one chat, then 100 vote updates pushed to the page while the chat is open.
  {
    const created = await call(owner, 'POST', '/chats/group', { title: 'Опросы', member_ids: [] });
    const pollChat = created.chat?.id ?? created.id;
    const polls = [];
    for (let i = 0; i < POLLS; i += 1) {
      polls.push(await call(owner, 'POST', `/chats/${pollChat}/polls`, { question: `Опрос ${i}`, options: ['Да', 'Нет', 'Не знаю'], max_votes_per_user: 1 }));
    }
    const { context, page } = await openedPage(owner, pollChat);
    await page.evaluate(() => {
      window.__frames = [];
      let last = performance.now();
      const tick = () => {
        const now = performance.now();
        window.__frames.push(now - last);
        last = now;
        if (!window.__stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const started = Date.now();
    for (let i = 0; i < VOTES; i += 1) {
      const target = polls[polls.length - 1 - (i % 20)];
      await call(owner, 'POST', `/messages/${target.id}/poll/vote`, { option_ids: [`o${(i % 3) + 1}`] });
    }
    await page.waitForTimeout(500);
    const frames = await page.evaluate(() => {
      window.__stop = true;
      return window.__frames.slice(1);
    });
    console.log(`chat of ${POLLS} polls, ${VOTES} vote updates pushed over ${Date.now() - started} ms:`);
    console.log(`  longest frame meanwhile: ${fmt(Math.max(...frames))} (aim < 50 ms), median ${fmt(median(frames))}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
