// The call screens of the real web app, two users in one Debian Chromium (one clock, fake devices)
// against the fake server and its conference on loopback, timed inside the pages:
// - the header's call button pressed on A to B's incoming card on screen;
// - B's accept to B's dock showing the running duration, and to the first remote audio packet;
// - B's camera on to the first camera frame painted in A's dock.
// Run: node bench/calls/screens.bench.mjs
import { rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { CHROMIUM_ARGS, buildFrontend } from '../../tests/browser/harness.js';
import { openChatByAddress, signedInPage } from '../../tests/browser/chatSession.js';
import { keepPeerConnections } from '../../tests/browser/peerConnections.js';

const CALLS = Number(process.env.CALLS ?? 5);
const MEDIA_ARGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection', '--autoplay-policy=no-user-gesture-required'];
const USERS = [
  { username: 'bench_a', password: 'benchcaller1', first_name: 'Анна', last_name: 'Замерова' },
  { username: 'bench_b', password: 'benchcallee1', first_name: 'Борис', last_name: 'Замеров' },
];

// Marks, in wall-clock time shared by both pages, when a watched button is pressed and when a watched element first shows.
const MARKS = () => {
  window.__marks = {};
  document.addEventListener('click', (e) => {
    const button = e.target instanceof Element ? e.target.closest('button') : null;
    const label = button?.getAttribute('aria-label') ?? button?.textContent?.trim();
    if (label) window.__marks[`click:${label}`] ??= performance.timeOrigin + performance.now();
  }, true);
  window.__waitFor = (name, test) =>
    new Promise((resolve) => {
      const check = () => {
        if (test()) {
          window.__marks[name] = performance.timeOrigin + performance.now();
          resolve(window.__marks[name]);
        } else requestAnimationFrame(check);
      };
      check();
    });
};

const appDir = buildFrontend();
const server = await startDevServer({ appDir });
const seeded = await server.control('seed', { users: USERS, chats: [{ type: 'direct', members: USERS.map((u) => u.username) }] });
const chatId = seeded.chats[0].id;
await server.control('fail', { path: '/app/webrtc', method: 'GET', status: 200, body: { ice_servers: [] }, persist: true });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] });
const stack = { server, browser };

async function side(user) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(keepPeerConnections);
  await context.addInitScript(MARKS);
  const opened = await signedInPage({ ...stack, browser: { newContext: async () => context } }, user.username, user.password);
  await openChatByAddress(stack, opened.page, chatId);
  return opened;
}

const ring = [];
const active = [];
const audio = [];
const frame = [];
for (let i = 0; i < CALLS; i += 1) {
  const a = await side(USERS[0]);
  const b = await side(USERS[1]);
  const cardShown = b.page.evaluate(() => window.__waitFor('card', () => document.getElementById('incoming-call-name')));
  await a.page.getByRole('button', { name: 'Позвонить' }).click();
  const cardAt = await cardShown;
  ring.push(cardAt - (await a.page.evaluate(() => window.__marks['click:Позвонить'])));

  const activeAt = b.page.evaluate(() => window.__waitFor('active', () => /^\d\d:\d\d$/.test(document.querySelector('[aria-label="Звонок"] .status')?.textContent?.trim() ?? '')));
  const audioAt = b.page.evaluate(async () => {
    for (;;) {
      for (const pc of window.__connections ?? []) {
        for (const r of (await pc.getStats()).values()) if (r.type === 'inbound-rtp' && r.kind === 'audio' && r.packetsReceived > 0) return performance.timeOrigin + performance.now();
      }
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  });
  await b.page.getByRole('dialog', { name: 'Анна Замерова' }).getByRole('button', { name: 'Принять' }).click();
  const acceptAt = await b.page.evaluate(() => window.__marks['click:Принять']);
  active.push((await activeAt) - acceptAt);
  audio.push((await audioAt) - acceptAt);

  const painted = a.page.evaluate(() => window.__waitFor('frame', () => [...document.querySelectorAll('[aria-label="Звонок"] video')].some((v) => v.videoWidth > 0)));
  await b.page.getByRole('region', { name: 'Звонок' }).getByRole('button', { name: 'Video' }).click();
  frame.push((await painted) - (await b.page.evaluate(() => window.__marks['click:Video'])));

  await a.page.getByRole('region', { name: 'Звонок' }).getByRole('button', { name: 'End call' }).click();
  await b.page.getByRole('region', { name: 'Звонок' }).waitFor({ state: 'detached', timeout: 15_000 });
  await a.context.close();
  await b.context.close();
}

const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];
const line = (label, values, aim) =>
  console.log(`${label} (${values.length} calls): median ${median(values).toFixed(0)} ms, worst ${Math.max(...values).toFixed(0)} ms${aim ? ` (aim: under ${aim} ms)` : ''}`);
line('call button -> incoming card shown', ring, 300);
line('accept -> dock shows the running duration', active);
line('accept -> first remote audio packet', audio, 1500);
line('camera on -> first camera frame painted at the peer', frame);

await browser.close();
await server.stop();
rmSync(appDir, { recursive: true, force: true });
