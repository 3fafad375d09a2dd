// Shared set-up of the browser tests: one front-end build, the fake server serving it, Chromium, console watching.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { mkdtemp } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startDevServer } from '../../tools/devserver/testing/start.js';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const ARTEFACTS = path.join(ROOT, 'test-results', 'browser');
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Builds the front end into a fresh temporary folder; the caller removes it. Each build has its own folder,
 * so builds of test files running side by side (and of other work in the tree) need not wait for each other.
 * `config` names another build, such as the test pages' (frontend/testing/pages). */
export function buildFrontend(config = 'frontend/vite.config.ts') {
  const outDir = mkdtempSync(path.join(tmpdir(), 'korvallin-ui-'));
  execFileSync(
    process.execPath,
    [path.join(ROOT, 'node_modules/vite/bin/vite.js'), 'build', '--config', config, '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error', '--bypass-lock'],
    { cwd: ROOT, stdio: ['ignore', 'ignore', 'inherit'] },
  );
  return outDir;
}

/** Builds one of the call test pages (`tests/browser/fixtures/<name>`) into `outDir` (by default a fresh
 * temporary folder), with `define` on top of the app version; answers the folder, which the caller removes. The
 * pages import the calls front end's face, which holds its widgets too, so the build compiles Svelte. */
export async function buildCallsPage(name, define = {}, outDir = null) {
  outDir ??= await mkdtemp(path.join(tmpdir(), `${name}-page-`));
  await build({
    root: path.join(ROOT, 'tests/browser/fixtures', name),
    base: './',
    logLevel: 'error',
    configFile: false,
    plugins: [svelte({ configFile: path.join(ROOT, 'frontend/svelte.config.js') })],
    define: { __APP_VERSION__: JSON.stringify(name), ...define },
    build: { outDir, emptyOutDir: true },
  });
  return outDir;
}

/** The built page, the fake server with the demo accounts, and a browser. */
export async function startStack() {
  const appDir = buildFrontend();
  const server = await startDevServer({ appDir });
  await server.control('seed', { preset: 'demo' });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
  mkdirSync(ARTEFACTS, { recursive: true });
  return {
    server,
    browser,
    async stop() {
      await browser.close();
      await server.stop();
      rmSync(appDir, { recursive: true, force: true });
    },
  };
}

/** The stack of a test file: started before its tests, stopped after them; `setup()` runs once it is up (the
 * runner may start a file's own top-level `before` hooks together, so set-up that needs the stack goes here). */
export function fileStack(setup) {
  const stack = {};
  before(async () => {
    Object.assign(stack, await startStack());
    await setup?.();
  });
  after(async () => {
    await stack.stop?.();
  });
  return stack;
}

/** A fresh page in its own context whose console errors and page errors are collected. */
export const ANDROID_PHONE = {
  viewport: { width: 400, height: 800 },
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36',
  hasTouch: true,
};

export async function openPage(stack, { theme, device } = {}) {
  const context = await stack.browser.newContext(device ?? { viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error') errors.push(msg.text());
  });
  page.on('pageerror', (err) => errors.push(String(err)));
  // The console names no address for a failed load; this says which one it was.
  page.on('response', (r) => {
    if (r.status() >= 400) errors.push(`(${r.status()} ${r.request().method()} ${new URL(r.url()).pathname})`);
  });
  followStarts(page);
  if (theme) {
    await page.addInitScript((t) => {
      if (!localStorage.getItem('brenvask.settings.appearance')) {
        localStorage.setItem('brenvask.settings.appearance', JSON.stringify({ theme: t }));
      }
    }, theme);
  }
  await page.goto(`${stack.server.url}/app/`);
  return { page, context, errors };
}

export const shot = (page, name) => page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`) });

/** Resolves once the screen transitions have ended (endless animations keep running). */
export const animationsSettled = (page) =>
  page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity),
  );

/** A screenshot once the screen transitions have ended. */
export async function settledShot(page, name) {
  await animationsSettled(page);
  await shot(page, name);
}

/** Waits for the QR code and answers what it encodes. */
export async function qrContent(page) {
  const qr = page.getByRole('img', { name: 'QR-код для входа' });
  await qr.locator('svg').waitFor();
  return qr.getAttribute('data-qr-content');
}

/** Signs the page in by approving its QR code as the named user's phone, and waits for the app. */
export async function approveQrSignIn(server, page, username) {
  const content = await qrContent(page);
  await server.control('qr/approve', { username, token: new URL(content).searchParams.get('token') });
  await frame(page).waitFor();
}

/** Signs a fresh page in: on a phone with the password (the name followed by "12345" unless given),
 * elsewhere by approving its QR code as the named user's phone. */
export async function signInAs(stack, username, opts = {}) {
  const opened = await openPage(stack, opts);
  if (opts.device?.userAgent?.includes('Android')) {
    await opened.page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
    await opened.page.getByRole('textbox', { name: 'username' }).fill(username);
    await opened.page.getByRole('textbox', { name: 'Пароль' }).fill(opts.password ?? `${username}12345`);
    await opened.page.getByRole('button', { name: 'Войти', exact: true }).click();
    await opened.page.getByRole('navigation').filter({ hasText: 'Настройки' }).waitFor();
    return opened;
  }
  const content = await qrContent(opened.page);
  const token = new URL(content).searchParams.get('token');
  await stack.server.control('qr/approve', { username, token });
  await frame(opened.page).or(opened.page.getByRole('button', { name: 'Создать' })).first().waitFor();
  return opened;
}

const DEVICE_REGISTER = '/api/v1/devices/register';
const LOGIN_ALERTS = '/api/v1/devices/login-alerts';
const starts = new WeakMap();

/** Follows the signed-in starts of a page opened here. Every sign-in and every restore ends by registering the
 * device and then asking for the account's new-login alerts; the page asks for them again only on its next start
 * (or after an answer), so a sign-in elsewhere after that raises no alert over it. */
function followStarts(page) {
  const start = { registered: false, lastAsks: new Set(), ended: false };
  starts.set(page, start);
  const pathOf = (request) => new URL(request.url()).pathname;
  page.on('request', (request) => {
    // A new document starts afresh (an address the page itself rewrites in place does not).
    if (request.isNavigationRequest() && request.frame() === page.mainFrame()) {
      Object.assign(start, { registered: false, ended: false });
      start.lastAsks.clear();
    } else if (start.registered && pathOf(request) === LOGIN_ALERTS) start.lastAsks.add(request);
  });
  // The register's answer is awaited before the ask goes out; the ask's whole body before the page draws it.
  page.on('response', (response) => {
    if (pathOf(response.request()) === DEVICE_REGISTER) start.registered = true;
  });
  const done = (request) => {
    if (pathOf(request) === DEVICE_REGISTER) start.registered = true;
    else if (start.lastAsks.delete(request)) start.ended = true;
  };
  page.on('requestfinished', done);
  page.on('requestfailed', done);
}

/** Resolves once the page's current start (after a sign-in, a reload or a new address) has asked for its last
 * new-login alerts and drawn the answer: what shows then is all that will show. For pages opened here. */
export async function startSettled(page) {
  const start = starts.get(page);
  if (!start) throw new Error('startSettled follows pages opened by openPage');
  await waitUntil(async () => start.ended && start.lastAsks.size === 0, "the page's start", 60_000);
  await twoFrames(page);
}

/** Answers every new-login alert the page shows (earlier test pages are other devices of the same account), once
 * its start has shown all it will (pages opened here; the desktop window's start is not followed: what it shows
 * now, and a test signs the account in elsewhere before the window). */
export async function answerAlerts(page, button) {
  if (starts.has(page)) await startSettled(page);
  return answerShownAlerts(page, button);
}

async function answerShownAlerts(page, button) {
  const sheet = page.getByRole('alertdialog', { name: 'Новый вход в аккаунт' });
  const answered = [];
  while (await sheet.isVisible()) {
    // Answering on one device closes the same alert on the account's other open pages: a sheet can go
    // between the look and the answer.
    const device = await sheet.locator('dd').first().textContent({ timeout: 2_000 }).catch(() => null);
    if (device === null) continue;
    if (!(await sheet.getByRole('button', { name: button }).click({ timeout: 2_000 }).then(() => true, () => false))) continue;
    answered.push(device);
    // The answer and the refresh after it are done once the buttons are enabled again or the sheet is gone.
    await page.waitForFunction(() => {
      const open = document.querySelector('[role="alertdialog"]');
      return !open || !open.querySelector('button:disabled');
    });
  }
  return answered;
}

/** Answers "Это я" whenever a new-login alert stands in the way of a later action of the test. */
export async function keepAnsweringLoginAlerts(page) {
  await page.addLocatorHandler(page.getByRole('alertdialog', { name: 'Новый вход в аккаунт' }), () => answerShownAlerts(page, 'Это я'));
}

export const frame = (page) => page.getByRole('navigation', { name: 'TARNIVElkos Desktop' });

/** The desktop executable of the build the tests run against. */
export const DESKTOP_EXE = path.join(process.env.KORVALLIN_BUILD_DIR ?? path.join(ROOT, 'build'), 'korvallin');

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer().listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

/** Starts Xvfb on a display number it picks itself (`screen` as WIDTHxHEIGHTxDEPTH); resolves with the display and the process. */
export function startXvfb(screen = '1280x800x24') {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', screen, '-nolisten', 'tcp'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    xvfb.stdout.once('data', (chunk) => resolve({ display: `:${String(chunk).trim()}`, xvfb }));
    xvfb.once('error', reject);
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** Attaches once the host's debugging port answers. Chromium picks the port itself and writes it into its
 * profile, so no other program can take it between the choice and the bind. `options` go to
 * `connectOverCDP` (`noDefaults` leaves the host's own settings, such as its download folder, in place). */
export async function attachToHost(host, options = {}) {
  for (;;) {
    if (host.exitCode !== null) throw new Error(`korvallin exited with ${host.exitCode}`);
    const port = devtoolsPort(host.devtoolsPortFile);
    try {
      if (port) return await chromium.connectOverCDP(`http://127.0.0.1:${port}`, options);
    } catch {
      // The port is written a moment before it answers.
    }
    await pause(50);
  }
}

function devtoolsPort(file) {
  try {
    // The port, then a line of Chromium's own: without the newline the file is still being written.
    const [port, rest] = readFileSync(file, 'utf8').split('\n');
    return rest === undefined ? 0 : Number(port);
  } catch {
    return 0;
  }
}

/** The application window's page among the host browser's targets. */
export async function appPage(browser) {
  for (;;) {
    const page = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith('https://app.korvallin.internal/'));
    if (page) return page;
    await pause(20);
  }
}

/** Starts the desktop executable on the display, against the server, with its data under home; `env` goes on top. */
export function launchHost({ display, serverUrl, home, env = {}, args = [] }) {
  // Every per-user folder under home: the host sweeps its updates folder at start.
  const folders = { HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache'), XDG_DOWNLOAD_DIR: path.join(home, 'downloads') };
  const environment = { ...process.env, ...folders, DISPLAY: display, XDG_DATA_HOME: home, XDG_RUNTIME_DIR: home, KORVALLIN_SERVER_URL: serverUrl, ...env };
  const devtoolsPortFile = path.join(environment.XDG_DATA_HOME, 'com.korvallin.app', 'webview', 'DevToolsActivePort');
  // A restart in the same home must not read the last run's port.
  rmSync(devtoolsPortFile, { force: true });
  const host = spawn(DESKTOP_EXE, ['--test-devtools-port', '0', ...args], { env: environment, stdio: 'ignore' });
  host.devtoolsPortFile = devtoolsPortFile;
  return host;
}

/**
 * The fake server, Xvfb and the desktop executable with Playwright attached to its window, its data
 * in a fresh folder; `env` goes on top of the executable's environment, `attach` goes to `attachToHost`.
 * `stop()` ends them all.
 */
export async function startDesktop({ env = {}, seed, args = [], attach = {} } = {}) {
  const d = { home: mkdtempSync(path.join(tmpdir(), 'korvallin-desktop-')) };
  d.stop = async () => {
    await d.browser?.close().catch(() => undefined);
    await stopHost(d.host);
    d.x?.xvfb.kill('SIGTERM');
    await d.server?.stop();
    rmSync(d.home, { recursive: true, force: true });
  };
  try {
    d.server = await startDevServer({});
    if (seed) await d.server.control('seed', { preset: seed });
    d.x = await startXvfb();
    d.host = launchHost({ display: d.x.display, serverUrl: d.server.url, home: d.home, env, args });
    d.browser = await attachToHost(d.host, attach);
  } catch (error) {
    await d.stop();
    throw error;
  }
  return d;
}

/** Ends the desktop executable and waits for it. */
export async function stopHost(host) {
  if (!host || host.exitCode !== null) return;
  const exited = new Promise((r) => host.once('exit', r));
  host.kill('SIGTERM');
  await exited;
}

// Chromium words a socket's refused upgrade (401) its own way.
const refusedSocket = (e) => e.startsWith('WebSocket connection to ') && e.endsWith('failed: HTTP Authentication failed; no valid credentials available');

/** The errors left after those of refused loads that a test expects (by status, or by status and path). */
export function unexpected(errors, allowed) {
  return errors.filter(
    (e) =>
      !allowed.some((a) =>
        typeof a === 'number' ? e.includes(`status of ${a}`) || e.startsWith(`(${a} `) || (a === 401 && refusedSocket(e)) : e === a,
      ),
  );
}

// Polls `test` until it holds; `what` names the condition in the failure.
export async function waitUntil(test, what = 'condition', ms = 20_000) {
  for (const end = Date.now() + ms; !(await test()); ) {
    if (Date.now() > end) throw new Error(`${what}: not in time`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Resolves once the page has painted two more frames: what an input changes at once has shown by then. */
export const twoFrames = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

/** Follows the page's requests from now on. `settled()` resolves once none is open across two painted frames:
 * whatever the page loads in answer to a change has come in and been drawn. */
export function watchRequests(page) {
  const open = new Set();
  page.on('request', (request) => open.add(request));
  for (const event of ['requestfinished', 'requestfailed']) page.on(event, (request) => open.delete(request));
  return {
    settled: () =>
      waitUntil(async () => {
        if (open.size > 0) return false;
        await twoFrames(page);
        return open.size === 0;
      }, "the page's requests answered"),
  };
}

/** Resolves once the awaited response has its body in and two more frames are painted: the page has handled it. */
export async function responseHandled(page, response) {
  await (await response).finished();
  await twoFrames(page);
}

/** The proportional set size in MB of the browser's largest renderer, the page under measurement. */
export async function rendererPssMb(browser) {
  try {
    const cdp = await browser.newBrowserCDPSession();
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    const pss = processInfo
      .filter((p) => p.type === 'renderer')
      .map((p) => Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${p.id}/smaps_rollup`, 'utf8'))?.[1] ?? 0));
    return Math.max(...pss) / 1024;
  } catch {
    return NaN;
  }
}
