// A long chat's timeline against a floor: a chat of 10,000 messages scrolled from its end to its top with
// wheel events, side by side in one run with a plain page of 10,000 similar rows in the same Chromium (frame
// p50/p95/max, the top reached, the most DOM nodes at any time, the JS heap after); clicking a chat to its last
// message painted; 1,000 messages arriving into the open chat (longest frame); a chat of 1,000 photo messages
// scrolled the same way; and an older page landing above the reader (longest frame, the sync trimmed so that
// older pages come from the server).
// Measures the desktop window under Xvfb (when the build has the executable) and headless Chromium in web mode,
// one after the other against the same server and account, each beside its own floor.
// Run: node bench/conversation/chat-screen.bench.mjs
//   BENCH_SURFACE=web or =desktop measures one surface only; BENCH_FRONTEND_CONFIG=path/vite.config.ts measures
//   another checkout's front end in web mode (for figures before a change).
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { api, login as signIn } from '../../tools/devserver/testing/client.js';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import {
  appPage,
  approveQrSignIn,
  attachToHost,
  buildFrontend,
  CHROMIUM_ARGS,
  DESKTOP_EXE,
  frame,
  launchHost,
  startXvfb,
  stopHost,
} from '../../tests/browser/harness.js';

const MESSAGES = 10_000;
const PHOTOS = 1_000;
const WHEEL_PX = 1_200;
const SCROLL_LIMIT_MS = 120_000;
const wanted = process.env.BENCH_SURFACE ?? 'both';
const surfaces = [
  ...(wanted !== 'web' && existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb') ? ['desktop'] : []),
  ...(wanted !== 'desktop' ? ['web'] : []),
];

const quantile = (list, q) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * q))] ?? NaN;
const ms = (v) => `${v.toFixed(1)} ms`;
const median = (list) => quantile(list, 0.5);

// --- the server and the account: a chat of 10,000 messages and one of 1,000 photos -----------------------------

const appDir = buildFrontend(process.env.BENCH_FRONTEND_CONFIG ?? 'frontend/vite.config.ts');
const server = await startDevServer({ appDir });
await server.control('seed', { preset: 'large', username: 'bench', chats: 1, messages: MESSAGES });
const login = await signIn(server.url, 'bench', 'bench12345');
const rest = async (method, p, body) => (await api(server.url, method, p, { token: login.tokens.access_token, body })).body;
const longChat = (await rest('GET', '/chats')).chats[0].chat.id;
const photoChat = (await rest('POST', '/chats/group', { title: 'Фотографии', member_ids: [] })).chat.id;
const form = new FormData();
form.append('file', new Blob([readFileSync('tools/devserver/fixtures/media/sticker-1.png')], { type: 'image/png' }), 'photo.png');
const uploaded = await (
  await fetch(`${server.url}/api/v1/uploads`, { method: 'POST', headers: { Authorization: `Bearer ${login.tokens.access_token}` }, body: form })
).json();
for (let i = 0; i < PHOTOS; i += 1) {
  const items = [{ kind: 'image', url: uploaded.url, name: `photo-${i}.png`, size: 2048, mime: 'image/png', width: 512, height: 384 }];
  await rest('POST', `/chats/${photoChat}/messages`, { text: `[[attach]]${JSON.stringify({ v: 1, items, caption: `Фото ${i}` })}`, reply_to_id: null });
}
const LAST = `Message ${MESSAGES - 1} in chat 0`;

// --- a surface: the desktop window, or a page of headless Chromium, signed in as the bench account ----------------

async function openSurface(kind) {
  const cleanups = [];
  let page;
  if (kind === 'desktop') {
    const home = mkdtempSync(path.join(tmpdir(), 'korvallin-bench-'));
    const x = await startXvfb('1280x800x24');
    const host = launchHost({ display: x.display, serverUrl: server.url, home });
    cleanups.push(() => stopHost(host), () => x.xvfb.kill('SIGTERM'), () => rmSync(home, { recursive: true, force: true }));
    page = await appPage(await attachToHost(host));
  } else {
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
    cleanups.push(() => browser.close());
    page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
    await page.goto(`${server.url}/app/`);
  }
  await approveQrSignIn(server, page, 'bench');
  await page.locator('[data-chat-id]').first().waitFor({ timeout: 120_000 });
  for (let i = 0; i < 3 && (await page.getByRole('alertdialog').count()) > 0; i += 1) {
    await page.getByRole('alertdialog').getByRole('button', { name: 'Это я' }).click().catch(() => undefined);
  }
  return {
    page,
    async close() {
      for (const cleanup of cleanups) await cleanup();
    },
  };
}

// --- measuring ------------------------------------------------------------------------------------------------

/** Frame times while `act` runs: the gaps between animation frames. */
async function framesDuring(target, act) {
  await target.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (now) => {
      window.__frames.push(now - last);
      last = now;
      if (!window.__stopFrames) requestAnimationFrame(tick);
    };
    window.__stopFrames = false;
    requestAnimationFrame(tick);
  });
  const extra = await act();
  const frames = await target.evaluate(() => {
    window.__stopFrames = true;
    return window.__frames.slice(1);
  });
  return { frames, ...extra };
}

/** Wheels the scroller under the mouse from its end to its top; answers frames, whether the top was reached, DOM nodes. */
async function wheelToTop(target, scrollerSelector, topText) {
  const box = await target.locator(scrollerSelector).boundingBox();
  await target.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  return framesDuring(target, async () => {
    const started = Date.now();
    let nodes = 0;
    let reached = false;
    for (let i = 0; Date.now() - started < SCROLL_LIMIT_MS; i += 1) {
      await target.mouse.wheel(0, -WHEEL_PX);
      await target.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
      if (i % 10 === 0) nodes = Math.max(nodes, await target.evaluate(() => document.getElementsByTagName('*').length));
      if (i % 10 === 0) {
        const top = await target.evaluate(
          ([sel, text]) => {
            const el = document.querySelector(sel);
            return el.scrollTop === 0 && el.textContent.includes(text) && !document.querySelector('.older');
          },
          [scrollerSelector, topText],
        );
        if (top) {
          reached = true;
          break;
        }
      }
    }
    // Where the scroll stopped: the first message drawn (the history loaded so far, when the top was not reached).
    const first = await target.evaluate((sel) => document.querySelector(sel).querySelector('.message-anchor, .row')?.textContent.trim().slice(0, 40) ?? '', scrollerSelector);
    return { reached, nodes, first, seconds: (Date.now() - started) / 1000 };
  });
}

async function heapMb(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  await cdp.detach();
  return usedSize / 1024 / 1024;
}

const row = (r) =>
  `p50 ${ms(median(r.frames))}, p95 ${ms(quantile(r.frames, 0.95))}, max ${ms(Math.max(...r.frames))}; ${r.frames.length} frames in ${r.seconds.toFixed(1)} s;` +
  ` top ${r.reached ? 'reached' : `NOT reached (stopped at "${r.first}")`}; DOM nodes max ${r.nodes}`;

/** Opens a chat from the list and answers the time from the click to the frame after its last message is drawn.
 * The row of the chat already open reopens nothing, so that one is left for the photo chat first. */
async function openChat(page, chatId, lastText) {
  const open = await page.evaluate((id) => document.querySelector(`.screen[data-chat-id="${id}"]`) !== null, chatId);
  if (open) await openChat(page, chatId === longChat ? photoChat : longChat, chatId === longChat ? `Фото ${PHOTOS - 1}` : LAST);
  return page.evaluate(
    ([id, text]) =>
      new Promise((resolve, reject) => {
        setTimeout(() => reject(new Error(`the last message of ${id} was not drawn within 60 s`)), 60_000);
        const rowEl = document.querySelector(`[data-chat-id="${id}"]`);
        const started = performance.now();
        const check = () => {
          const screen = document.querySelector(`.screen[data-chat-id="${id}"]`);
          const last = screen && [...screen.querySelectorAll('.message-anchor')].at(-1);
          if (last?.textContent.includes(text)) requestAnimationFrame(() => resolve(performance.now() - started));
          else requestAnimationFrame(check);
        };
        rowEl.click();
        check();
      }),
    [chatId, lastText],
  );
}

/** A plain list of 10,000 rows like the chat's bubbles, over the whole window of the same page: the floor. (The
 * desktop window's browser opens no second page, so both surfaces lay it over their own.) */
async function showFloor(page) {
  await page.evaluate((count) => {
    const host = document.createElement('div');
    host.id = 'bench-floor';
    host.innerHTML = `<style>
      #bench-floor{position:fixed;inset:0;z-index:2147483647;margin:0;font:15px system-ui,sans-serif;background:#eef1f5;color:#000}
      #bench-floor-list{height:100vh;overflow-y:auto}
      #bench-floor .row{display:flex;gap:8px;padding:2px 12px}
      #bench-floor .avatar{width:36px;height:36px;border-radius:50%;background:#7aa7d9;flex:none}
      #bench-floor .bubble{max-width:480px;padding:6px 10px;border-radius:14px;background:#fff;box-shadow:0 1px 2px #0002}
      #bench-floor .meta{font-size:12px;color:#889;text-align:right}
    </style><div id="bench-floor-list"></div>`;
    document.body.append(host);
    const list = document.getElementById('bench-floor-list');
    const html = [];
    for (let i = 0; i < count; i += 1) html.push(`<div class="row"><span class="avatar"></span><div class="bubble"><b>Peer ${i % 7}</b><div>Message ${i} in chat 0</div><div class="meta">12:${String(i % 60).padStart(2, '0')}</div></div></div>`);
    list.innerHTML = html.join('');
    list.scrollTop = list.scrollHeight;
  }, MESSAGES);
  return () => page.evaluate(() => document.getElementById('bench-floor').remove());
}

/** Every figure of one surface; printed as it is measured. */
async function measure(kind, page) {
  // Opening: alternately the long chat and the photo chat, from the list.
  const opens = [];
  for (let i = 0; i < 10; i += 1) {
    const target = i % 2 === 0 ? [longChat, LAST] : [photoChat, `Фото ${PHOTOS - 1}`];
    const t = await openChat(page, ...target);
    if (target[0] === longChat && i > 0) opens.push(t);
    await page.waitForTimeout(600);
  }
  console.log(`  click to the last message of the ${MESSAGES}-message chat painted: median ${ms(median(opens))}, max ${ms(Math.max(...opens))} (aim < 150 ms)`);

  // The long chat end to top, then the floor in the same page.
  await openChat(page, longChat, LAST);
  await page.waitForTimeout(800);
  const chat = await wheelToTop(page, `.screen[data-chat-id="${longChat}"] .scroll.messages`, 'Message 0 in chat 0');
  const heap = await heapMb(page);
  const hideFloor = await showFloor(page);
  const plain = await wheelToTop(page, '#bench-floor-list', 'Message 0 in chat 0');
  await hideFloor();
  console.log(`  ${MESSAGES} messages wheeled end to top:   ${row(chat)}; JS heap after ${heap.toFixed(1)} MB (aim < 64 MB)`);
  console.log(`  plain page of ${MESSAGES} rows (floor):    ${row(plain)}`);
  console.log(
    `  against the floor: p95 ${(quantile(chat.frames, 0.95) / quantile(plain.frames, 0.95)).toFixed(2)}x (aim <= 1.2x), p50 ${ms(median(chat.frames) - median(plain.frames))} more (aim <= one frame)`,
  );

  // 1,000 messages arriving into the open chat, at its end.
  await openChat(page, longChat, LAST);
  await page.waitForTimeout(800);
  const t0 = Date.now();
  const live = await framesDuring(page, async () => {
    for (let i = 0; i < 1000; i += 1) {
      const message = { id: `${kind}-live${i}`, chat_id: longChat, sender_id: 'peer', text: `Новое ${kind} ${i}`, created_at: new Date(t0 + i * 1000).toISOString() };
      await server.control('ws/push', { username: 'bench', type: 'message.new', payload: message });
    }
    const shown = await page
      .locator('.message-anchor', { hasText: `Новое ${kind} 999` })
      .waitFor({ timeout: 60_000 })
      .then(() => true, () => false);
    return { shown };
  });
  console.log(
    `  1,000 incoming messages into the open chat: longest frame ${ms(Math.max(...live.frames))} (aim < 100 ms) over ${live.frames.length} frames${live.shown ? '' : '; the last one NOT shown within 60 s'}`,
  );

  // The photo chat end to top.
  await openChat(page, photoChat, `Фото ${PHOTOS - 1}`);
  await page.waitForTimeout(800);
  const photos = await wheelToTop(page, `.screen[data-chat-id="${photoChat}"] .scroll.messages`, 'Фото 0');
  console.log(`  ${PHOTOS} photo messages wheeled end to top: ${row(photos)}; p95 ${(quantile(photos.frames, 0.95) / quantile(plain.frames, 0.95)).toFixed(2)}x the floor's`);
  return { opens, chat, heap, plain, live, photos };
}

const results = {};
try {
  for (const kind of surfaces) {
    console.log(`timeline of a long chat (${kind === 'desktop' ? 'desktop window under Xvfb' : 'headless Chromium, web mode'}):`);
    const surface = await openSurface(kind);
    try {
      results[kind] = await measure(kind, surface.page);
    } finally {
      await surface.close();
    }
  }
} finally {
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}

// Side by side: each surface and the floor measured in its own Chromium.
{
  const kinds = Object.keys(results);
  const figures = [
    ['wheel end→top p50 / p95 / max', (r) => `${median(r.chat.frames).toFixed(1)} / ${quantile(r.chat.frames, 0.95).toFixed(1)} / ${Math.max(...r.chat.frames).toFixed(1)} ms`],
    ['  floor p50 / p95 / max', (r) => `${median(r.plain.frames).toFixed(1)} / ${quantile(r.plain.frames, 0.95).toFixed(1)} / ${Math.max(...r.plain.frames).toFixed(1)} ms`],
    ['  p95 against the floor', (r) => `${(quantile(r.chat.frames, 0.95) / quantile(r.plain.frames, 0.95)).toFixed(2)}x`],
    ['top reached / DOM nodes max', (r) => `${r.chat.reached ? 'yes' : 'NO'} / ${r.chat.nodes} (floor ${r.plain.nodes})`],
    ['JS heap after', (r) => `${r.heap.toFixed(1)} MB`],
    ['click to last message painted', (r) => `${median(r.opens).toFixed(1)} ms median`],
    ['1,000 incoming: longest frame', (r) => `${Math.max(...r.live.frames).toFixed(1)} ms${r.live.shown ? '' : ' (last NOT shown)'}`],
    ['1,000 photos p50 / p95 (x floor)', (r) => `${median(r.photos.frames).toFixed(1)} / ${quantile(r.photos.frames, 0.95).toFixed(1)} ms (${(quantile(r.photos.frames, 0.95) / quantile(r.plain.frames, 0.95)).toFixed(2)}x)`],
  ];
  console.log(`\n${'figure'.padEnd(34)}${kinds.map((k) => k.padEnd(34)).join('')}`);
  for (const [name, show] of figures) console.log(`${name.padEnd(34)}${kinds.map((k) => show(results[k]).padEnd(34)).join('')}`);
  console.log('');
}

// --- an older page landing above the reader (headless Chromium: the sync is trimmed to the last 100 messages) ---

{
  const dir = buildFrontend(process.env.BENCH_FRONTEND_CONFIG ?? 'frontend/vite.config.ts');
  const web = await startDevServer({ appDir: dir });
  const headless = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
  try {
    await web.control('seed', { preset: 'large', username: 'bench', chats: 1, messages: MESSAGES });
    const tokens = await signIn(web.url, 'bench', 'bench12345');
    const chatId = (await api(web.url, 'GET', '/chats', { token: tokens.tokens.access_token })).body.chats[0].chat.id;
    const context = await headless.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript((t) => localStorage.setItem('brenvask.web.tokens', JSON.stringify(t)), tokens.tokens);
    const p = await context.newPage();
    await p.route('**/api/v1/sync*', async (route) => {
      const reply = await route.fetch();
      const body = await reply.json();
      body.messages = (body.messages ?? []).slice(-100);
      await route.fulfill({ response: reply, json: body });
    });
    await p.goto(`${web.url}/app/?chat_id=${chatId}`);
    await frame(p).waitFor({ timeout: 60_000 });
    await p.locator('.message-anchor', { hasText: LAST }).waitFor({ timeout: 60_000 });
    const inserts = [];
    for (let i = 0; i < 10; i += 1) {
      const landed = await framesDuring(p, async () => {
        const before = await p.evaluate(() => document.querySelector('.scroll.messages').scrollHeight);
        await p.evaluate(() => (document.querySelector('.scroll.messages').scrollTop = 0));
        await p.waitForFunction((h) => document.querySelector('.scroll.messages').scrollHeight > h && !document.querySelector('.older'), before, { timeout: 30_000 });
        await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        return {};
      });
      inserts.push(Math.max(...landed.frames));
    }
    console.log(`  older page of 50 landing above the reader (headless, web mode): longest frame median ${ms(median(inserts))}, max ${ms(Math.max(...inserts))} over ${inserts.length} pages (aim < 50 ms)`);
  } finally {
    await headless.close();
    await web.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}
