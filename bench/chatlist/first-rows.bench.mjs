// A big account's first screen after a QR sign-in: from the poll that answers the approval to the first chat
// row painted, for an account of 5,000 chats and 20,000 messages, in the web app (Debian's Chromium) and in
// the desktop window (under Xvfb), in interleaved rounds against the fake server on loopback. Also counts the
// GET /chats and GET /sync of each start.
// Run: node bench/chatlist/first-rows.bench.mjs   (KORVALLIN_BUILD_DIR picks the build; ROUNDS=n, default 3)
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, attachToHost, buildFrontend, CHROMIUM_ARGS, DESKTOP_EXE, launchHost, qrContent, startXvfb, stopHost } from '../../tests/browser/harness.js';

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const CHATS = 5000;
const MESSAGES = 20_000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Stamps the wall-clock time of the first frame that shows a chat row.
const STAMP_FIRST_ROW = `(() => {
  const check = () => document.querySelector('[aria-label="Чаты"] [role="listitem"], [aria-label="Чаты"] li')
    ? (window.__firstRowAt = Date.now()) : requestAnimationFrame(check);
  check();
})()`;

const appDir = buildFrontend();
const server = await startDevServer({ appDir });

/** Signs the shown QR code in as a fresh 5,000-chat account; the milliseconds from the approving poll's answer to the first row. */
async function approveAndTime(page, username) {
  await server.control('seed', { preset: 'large', username, chats: CHATS, messages: MESSAGES });
  const token = new URL(await qrContent(page)).searchParams.get('token');
  await page.evaluate(STAMP_FIRST_ROW);
  const before = (await server.control('requests')).requests.at(-1)?.id ?? 0;
  await server.control('qr/approve', { username, token });
  await page.waitForFunction(() => typeof window.__firstRowAt === 'number', null, { timeout: 120_000, polling: 50 });
  const rowAt = await page.evaluate(() => window.__firstRowAt);
  const since = (p) => server.control(`requests?path=${p}&since=${before}`).then((r) => r.requests);
  const polls = await since('/api/v1/auth/qr/poll');
  const approvedAt = Date.parse(polls[0].time);
  return { ms: rowAt - approvedAt, chats: (await since('/api/v1/chats')).filter((r) => r.method === 'GET' && r.path === '/api/v1/chats').length,
           syncs: (await since('/api/v1/sync')).length };
}

async function webRound(browser, round) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.goto(`${server.url}/app/`);
    return await approveAndTime(page, `webbench${round}`);
  } finally {
    await context.close();
  }
}

async function desktopRound(display, round) {
  const home = mkdtempSync(path.join(tmpdir(), 'korvallin-first-rows-'));
  const host = launchHost({ display, serverUrl: server.url, home });
  try {
    const attached = await attachToHost(host);
    const figures = await approveAndTime(await appPage(attached), `deskbench${round}`);
    await attached.close();
    return figures;
  } finally {
    await stopHost(host);
    rmSync(home, { recursive: true, force: true });
  }
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
const x = existsSync(DESKTOP_EXE) ? await startXvfb('1400x900x24') : null;
try {
  const web = [];
  const desktop = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    web.push(await webRound(browser, round));
    if (x) desktop.push(await desktopRound(x.display, round));
  }
  console.log(`${CHATS} chats, ${MESSAGES} messages, ${ROUNDS} interleaved rounds; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  const row = (name, runs) =>
    runs.length > 0 &&
    console.log(`${name.padEnd(8)} approval to first row: median ${median(runs.map((r) => r.ms)).toFixed(0)} ms (${runs.map((r) => r.ms.toFixed(0)).join(', ')}); ` +
                `GET /chats per start ${runs.map((r) => r.chats).join(', ')}; GET /sync per start ${runs.map((r) => r.syncs).join(', ')}`);
  row('web', web);
  row('desktop', desktop);
} finally {
  await browser.close();
  x?.xvfb.kill('SIGTERM');
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
