// A call between the desktop executable (A, under its own 1920x1080 Xvfb with fake devices) and the web app
// (B, in Playwright's Chromium) through the fake server's conference, and a titled X window for A to share.
// Used by the desktop call test and the desktop share benchmark.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, approveQrSignIn, attachToHost, buildFrontend, CHROMIUM_ARGS, DESKTOP_EXE, keepAnsweringLoginAlerts, launchHost, startXvfb, stopHost } from './harness.js';
import { openChatByAddress, signedInPage } from './chatSession.js';
import { keepPeerConnections } from './peerConnections.js';

export const TEST_WINDOW_EXE = path.join(path.dirname(DESKTOP_EXE), 'tests/core/capture/x_test_window');

const MEDIA_ARGS = [
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
];
export const USERS = [
  { username: 'desk_caller', password: 'deskcaller1', first_name: 'Анна', last_name: 'Настольная' },
  { username: 'web_callee', password: 'webcallee12', first_name: 'Борис', last_name: 'Браузерный' },
];

/** Everything of the call set up, nobody signed in yet; `stop()` ends it all (also after a failed start). */
export async function startCallStack() {
  const s = { home: mkdtempSync(path.join(tmpdir(), 'korvallin-desktop-call-')) };
  s.stop = async () => {
    await s.web?.close().catch(() => undefined);
    await s.hostBrowser?.close().catch(() => undefined);
    await stopHost(s.host);
    s.x?.xvfb.kill('SIGTERM');
    await s.server?.stop();
    rmSync(s.home, { recursive: true, force: true });
    if (s.appDir) rmSync(s.appDir, { recursive: true, force: true });
  };
  try {
    s.appDir = buildFrontend();
    s.server = await startDevServer({ appDir: s.appDir });
    const seeded = await s.server.control('seed', { users: USERS, chats: [{ type: 'direct', members: USERS.map((u) => u.username), messages: [{ from: USERS[1].username, text: 'Покажешь смету?' }] }] });
    s.chatId = seeded.chats[0].id;
    await s.server.control('fail', { path: '/app/webrtc', method: 'GET', status: 200, body: { ice_servers: [] }, persist: true });
    s.x = await startXvfb('1920x1080x24');
    s.host = launchHost({ display: s.x.display, serverUrl: s.server.url, home: s.home, args: ['--test-fake-media'] });
    s.hostBrowser = await attachToHost(s.host);
    s.web = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] });
  } catch (error) {
    await s.stop();
    throw error;
  }
  return s;
}

/** A in the desktop window, signed in by its QR code, with the chat with B open. */
export async function desktopCaller(s) {
  const page = await appPage(s.hostBrowser);
  const errors = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error') errors.push(msg.text());
  });
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.waitForFunction(() => document.readyState === 'complete');
  // The invite card would sit over the chat.
  await page.evaluate(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
  await page.reload();
  await approveQrSignIn(s.server, page, USERS[0].username);
  await keepAnsweringLoginAlerts(page);
  await page.locator(`[data-chat-id="${s.chatId}"]`).first().click();
  await page.locator(`.screen[data-chat-id="${s.chatId}"]`).waitFor();
  return { page, errors };
}

/** B in the web app, its peer connections kept on `window.__connections`, with the chat with A open. */
export async function webCallee(s) {
  const context = await s.web.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(keepPeerConnections);
  const opened = await signedInPage({ server: s.server, browser: { newContext: async () => context } }, USERS[1].username, USERS[1].password);
  await openChatByAddress(s, opened.page, s.chatId);
  return opened;
}

export const dock = (page) => page.getByRole('region', { name: 'Звонок' });

/** A presses the header's call button, B accepts its card; resolves once both docks run the duration. */
export async function ringAndAccept(a, b) {
  await a.page.getByRole('button', { name: 'Позвонить' }).click();
  const card = b.page.getByRole('dialog', { name: `${USERS[0].first_name} ${USERS[0].last_name}` });
  await card.getByRole('button', { name: 'Принять' }).click({ timeout: 15_000 });
  for (const side of [a, b]) await dock(side.page).getByText(/^\d\d:\d\d$/).waitFor({ timeout: 20_000 });
}

/** Opens titled windows on the display: `open(spec)` answers one with `close()`; `stop()` closes them all. */
export function testWindows(display) {
  const child = spawn(TEST_WINDOW_EXE, [], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const ask = async (command) => {
    child.stdin.write(`${command}\n`);
    const { value, done } = await lines.next();
    if (done) throw new Error(`x_test_window ended after "${command}"`);
    return value;
  };
  return {
    async open({ width, height, x = 0, y = 0, colour, title }) {
      const id = await ask(`open ${width}x${height}+${x}+${y} ${colour} ${title}`);
      return { id: Number(id), close: () => ask(`close ${id}`) };
    },
    async stop() {
      child.stdin.end();
      await exited;
    },
  };
}

/** Counts the host's capture frames reaching A's page from now on (`window.__hostFrames`). */
export const countHostFrames = (page) =>
  page.evaluate(async () => {
    window.__hostFrames = 0;
    if (!window.__hostFramesWatched) {
      window.__hostFramesWatched = true;
      await window.__KORVALLIN_IPC__.listen('screen-video-frame', () => {
        window.__hostFrames += 1;
      });
    }
  });

/** B's inbound video: the size of the last frame and the frames decoded so far, over every connection. */
export const inboundVideo = (page) =>
  page.evaluate(async () => {
    const seen = { width: 0, height: 0, decoded: 0 };
    for (const pc of window.__connections) {
      for (const r of (await pc.getStats()).values()) {
        if (r.type !== 'inbound-rtp' || r.kind !== 'video') continue;
        seen.decoded += r.framesDecoded ?? 0;
        if (r.frameWidth) Object.assign(seen, { width: r.frameWidth, height: r.frameHeight });
      }
    }
    return seen;
  });

/** Processor seconds used so far by a process, by its descendants that render pages (`--type=renderer`),
 * and by its other descendants (read from /proc; processes that have ended are not counted). */
export function cpuSeconds(pid) {
  const tick = 100;
  const all = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const fields = readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ');
      const renderer = readFileSync(`/proc/${name}/cmdline`, 'utf8').includes('--type=renderer');
      all.set(Number(name), { ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / tick, renderer });
    } catch {
      // Ended while being read.
    }
  }
  const seconds = { own: all.get(pid)?.cpu ?? 0, renderers: 0, others: 0 };
  const family = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [p, proc] of all) {
      if (family.has(p) || !family.has(proc.ppid)) continue;
      family.add(p);
      grew = true;
      seconds[proc.renderer ? 'renderers' : 'others'] += proc.cpu;
    }
  }
  return seconds;
}
