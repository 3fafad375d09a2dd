// The desktop window's start against bare Chromium started with the app's own flags (read from the app's
// browser process), launched in turns under one Xvfb so both see the same machine load:
//  - launch to the first window mapped, for both;
//  - launch to the QR code drawn (app) against the first paint of a one-line page (bare);
//  - PSS of each process tree (the host, the browser and all its children) on the sign-in screen, 3 s after
//    its milestone, and signed in to the 1,000-chat account 30 s after its chat list shows.
// Run: node bench/shell/start.bench.mjs   (KORVALLIN_BUILD_DIR picks the build; ROUNDS=n, default 5)
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';
import { startXvfb, stopHost } from '../../tests/browser/harness.js';
import { startDevServer } from '../../tools/devserver/testing/start.js';

const BUILD = process.env.KORVALLIN_BUILD_DIR ?? path.resolve('build');
const ROUNDS = Number(process.env.ROUNDS ?? 5);
const SETTLE_MS = 3000;
const SIGNED_IN_MS = 30_000;
const BARE_PAGE = '--app=data:text/html,<title>bare</title><p>hello</p>';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Sum of Pss over `root` and every process below it: each shared page counted once for the tree. */
function treePssMiB(root) {
  let kib = 0;
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.pop();
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        pending.push(...readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
      }
    } catch {
      // the process ended meanwhile
    }
  }
  return kib / 1024;
}

/** The first process below `root` whose command line has `marker`, once there is one. */
async function descendantWith(root, marker) {
  for (;;) {
    const pending = [root];
    while (pending.length > 0) {
      const pid = pending.pop();
      try {
        const argv = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
        if (pid !== root && argv.some((a) => a.startsWith(marker))) return argv;
        for (const task of readdirSync(`/proc/${pid}/task`)) {
          pending.push(...readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
        }
      } catch {
        // gone
      }
    }
    await sleep(20);
  }
}

/** Milliseconds from `started` until a window of the display is mapped. */
async function firstWindow(display, started) {
  for (;;) {
    try {
      execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'chromium'], { env: { ...process.env, DISPLAY: display }, stdio: 'pipe' });
      return performance.now() - started;
    } catch {
      await sleep(5);
    }
  }
}

/** The port Chromium wrote into `file`, once the file is complete (the port, then a line of its own). */
async function chosenPort(file) {
  for (;;) {
    try {
      const [port, rest] = readFileSync(file, 'utf8').split('\n');
      if (rest !== undefined) return Number(port);
    } catch {
      // not written yet
    }
    await sleep(10);
  }
}

/** A DevTools connection to the first page target on `port`. */
async function pageSession(port) {
  for (;;) {
    try {
      const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const page = targets.find((t) => t.type === 'page');
      if (page) {
        const ws = new WebSocket(page.webSocketDebuggerUrl);
        await new Promise((resolve, reject) => ws.once('open', resolve).once('error', reject));
        let id = 0;
        const waiting = new Map();
        ws.on('message', (data) => {
          const msg = JSON.parse(String(data));
          waiting.get(msg.id)?.(msg.result);
          waiting.delete(msg.id);
        });
        const send = (method, params = {}) =>
          new Promise((resolve) => {
            waiting.set(++id, resolve);
            ws.send(JSON.stringify({ id, method, params }));
          });
        const evaluate = async (expression) => (await send('Runtime.evaluate', { expression, returnByValue: true }))?.result?.value;
        return { send, evaluate, close: () => ws.close() };
      }
    } catch {
      // the port is not open yet
    }
    await sleep(10);
  }
}

// Stamps, in every document of the page, the wall-clock time of the first frame that shows the milestone.
const stampWhen = (condition) => `(() => {
  const check = () => (${condition}) ? (window.__benchAt = Date.now()) : requestAnimationFrame(check);
  check();
})()`;
const QR_DRAWN = `location.origin === 'https://app.korvallin.internal' && document.querySelector('[data-qr-content] svg') && !document.querySelector('[aria-busy="true"]')`;
const FIRST_PAINT = `performance.getEntriesByName('first-paint').length > 0`;

async function milestone(session, condition, since) {
  const script = stampWhen(condition);
  await session.send('Page.addScriptToEvaluateOnNewDocument', { source: script });
  await session.evaluate(script);
  for (;;) {
    const at = await session.evaluate('window.__benchAt');
    if (typeof at === 'number') return at - since;
    // A document that came in while the script was being added has no stamp: stamp it now (at most a poll late).
    if (await session.evaluate(`Boolean(${condition})`)) await session.evaluate(script);
    await sleep(10);
  }
}

function sandbox(display, serverUrl) {
  const root = mkdtempSync(path.join(tmpdir(), 'korvallin-start-bench-'));
  const env = { ...process.env, DISPLAY: display, HOME: root, XDG_DATA_HOME: path.join(root, 'data'), XDG_CONFIG_HOME: path.join(root, 'config'),
                XDG_CACHE_HOME: path.join(root, 'cache'), XDG_RUNTIME_DIR: root, KORVALLIN_SERVER_URL: serverUrl };
  return { root, env, remove: () => rmSync(root, { recursive: true, force: true }) };
}

async function launchApp(display, server, { signIn }) {
  const box = sandbox(display, server.url);
  const started = performance.now();
  const startedWall = Date.now();
  // Chromium picks its own port and writes it into the profile, where no other program can take it first.
  const host = spawn(path.join(BUILD, 'korvallin'), ['--test-devtools-port', '0'], { env: box.env, stdio: 'ignore' });
  try {
    const window = firstWindow(display, started);
    const session = await pageSession(await chosenPort(path.join(box.env.XDG_DATA_HOME, 'com.korvallin.app', 'webview', 'DevToolsActivePort')));
    const drawn = await milestone(session, QR_DRAWN, startedWall);
    const figures = { window: await window, drawn };
    await sleep(SETTLE_MS);
    figures.signInPss = treePssMiB(host.pid);
    figures.flags = await descendantWith(host.pid, '--remote-debugging-pipe');
    if (signIn) {
      await server.control('qr/approve', { username: 'bench' });
      for (;;) {
        const rows = await session.evaluate(`document.querySelectorAll('[aria-label="Чаты"] [role="listitem"], [aria-label="Чаты"] li').length`);
        if (rows > 0) break;
        await sleep(50);
      }
      await sleep(SIGNED_IN_MS);
      figures.signedInPss = treePssMiB(host.pid);
    }
    session.close();
    return figures;
  } finally {
    await stopHost(host);
    box.remove();
  }
}

async function launchBare(display, flags) {
  const box = sandbox(display, '');
  const [executable, ...rest] = flags;
  const args = rest
    .filter((a) => a !== '--remote-debugging-pipe' && !a.startsWith('--remote-debugging-port='))
    .map((a) => (a.startsWith('--app=') ? BARE_PAGE : a.startsWith('--user-data-dir=') ? `--user-data-dir=${path.join(box.root, 'profile')}` : a));
  const started = performance.now();
  const startedWall = Date.now();
  const browser = spawn(executable, [...args, '--remote-debugging-port=0'], { env: box.env, stdio: 'ignore' });
  try {
    const window = firstWindow(display, started);
    const session = await pageSession(await chosenPort(path.join(box.root, 'profile', 'DevToolsActivePort')));
    const paint = await session.evaluate(`performance.getEntriesByName('first-paint').length`);
    const drawn = paint ? (await session.evaluate(`performance.timeOrigin + performance.getEntriesByName('first-paint')[0].startTime`)) - startedWall
      : await milestone(session, FIRST_PAINT, startedWall);
    const figures = { window: await window, drawn };
    await sleep(SETTLE_MS);
    figures.pss = treePssMiB(browser.pid);
    session.close();
    return figures;
  } finally {
    browser.kill('SIGTERM');
    await new Promise((r) => (browser.exitCode !== null ? r() : browser.once('exit', r)));
    box.remove();
  }
}

const { display, xvfb } = await startXvfb('1400x900x24');
const server = await startDevServer({ large: true });
try {
  // A first start warms the disk cache and tells the flags the app gives its browser.
  const { flags } = await launchApp(display, server, { signIn: false });
  const app = [];
  const bare = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    bare.push(await launchBare(display, flags));
    app.push(await launchApp(display, server, { signIn: true }));
  }
  const row = (name, a, b) => console.log(`${name.padEnd(34)} app ${a.toFixed(1).padStart(8)}   bare ${b.toFixed(1).padStart(8)}   ratio ${(a / b).toFixed(2)}   diff ${(a - b).toFixed(1)}`);
  console.log(`${ROUNDS} interleaved rounds, medians; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  row('first window (ms)', median(app.map((f) => f.window)), median(bare.map((f) => f.window)));
  row('QR drawn / first paint (ms)', median(app.map((f) => f.drawn)), median(bare.map((f) => f.drawn)));
  row('PSS on the sign-in screen (MiB)', median(app.map((f) => f.signInPss)), median(bare.map((f) => f.pss)));
  row('PSS signed in, 1,000 chats (MiB)', median(app.map((f) => f.signedInPss)), median(bare.map((f) => f.pss)));
} finally {
  await server.stop();
  xvfb.kill('SIGTERM');
}
