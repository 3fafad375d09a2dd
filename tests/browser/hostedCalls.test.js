// The hosted conference provider in a build that chooses it and allows one conference domain: the external
// API script is answered by a stub of the test's own, the server's hosted settings and room token come
// from fault rules, and two users call each other through it.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildCallsPage, CHROMIUM_ARGS } from './harness.js';

const DOMAIN = 'conference.test';
const PASSWORD = 'host12345';
// Records what the page asks of the conference and plays its "joined" event.
const STUB_API = `
window.hostedLog = [];
window.JitsiMeetExternalAPI = class {
  constructor(domain, options) {
    this.listeners = {};
    window.hostedLog.push({ made: domain, room: options.roomName, jwt: options.jwt, muted: options.configOverwrite.startWithAudioMuted, parent: Boolean(options.parentNode) });
    setTimeout(() => this.listeners.videoConferenceJoined?.({}), 10);
  }
  executeCommand(name) { window.hostedLog.push({ command: name }); }
  addListener(event, listener) { this.listeners[event] = listener; }
  removeListener(event) { delete this.listeners[event]; }
  dispose() { window.hostedLog.push({ disposed: true }); }
  async isAudioMuted() { return false; }
};`;

let appDir;
let server;
let browser;

before(async () => {
  appDir = await buildCallsPage('peerCalls', {
    'import.meta.env.VITE_KORVALLIN_CALL_PROVIDER': JSON.stringify('jitsi'),
    'import.meta.env.VITE_KORVALLIN_HOSTED_CONFERENCE_DOMAINS': JSON.stringify(DOMAIN),
  });
  server = await startDevServer({ appDir });
  await server.control('seed', { users: ['host_a', 'host_b'].map((username) => ({ username, password: PASSWORD })) });
  await server.control('fail', { path: '/app/jitsi', method: 'GET', status: 200, persist: true, body: { enabled: true, domain: DOMAIN, call_provider: 'jitsi' } });
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...CHROMIUM_ARGS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
  });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (appDir) await rm(appDir, { recursive: true, force: true });
});

async function signedIn(username) {
  const context = await browser.newContext();
  await context.route(`https://${DOMAIN}/external_api.js`, (route) => route.fulfill({ contentType: 'text/javascript', body: STUB_API }));
  const page = await context.newPage();
  await page.goto(`${server.url}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  const id = await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, PASSWORD]);
  await page.waitForFunction(() => window.harness.isConnected());
  await page.evaluate(() => {
    const box = document.createElement('div');
    document.body.append(box);
    window.calls.setHostedConferenceContainer(box);
  });
  return { page, id, close: () => context.close() };
}

const state = (who) => who.page.evaluate(() => window.harness.session()?.state ?? null);
const hostedLog = (who) => who.page.evaluate(() => window.hostedLog ?? []);

async function until(check, what, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('a call through the hosted conference: ring, mute before it loads, accept, join on both sides, end', async () => {
  await server.control('fail', {
    path: '/calls/jitsi/token',
    method: 'POST',
    status: 200,
    count: 2,
    body: { domain: `https://${DOMAIN}/`, room: 'room-stub', jwt: 'jwt-stub' },
  });
  const a = await signedIn('host_a');
  const b = await signedIn('host_b');
  await a.page.evaluate((peer) => window.calls.startVoiceCall({ id: peer, username: 'host_b', first_name: 'B' }), b.id);
  await until(async () => (await state(b)) === 'incoming', 'B to ring');
  await b.page.evaluate(() => window.calls.setMicMuted(true));
  assert.deepEqual(await hostedLog(b), []);

  await b.page.evaluate(() => window.calls.acceptCall());
  assert.equal(await state(b), 'active');
  assert.deepEqual((await hostedLog(b))[0], { made: DOMAIN, room: 'room-stub', jwt: 'jwt-stub', muted: true, parent: true });
  await until(async () => (await state(a)) === 'active', 'A to join on the answer');
  assert.equal((await hostedLog(a))[0].muted, false);

  await a.page.evaluate(() => window.calls.endCall());
  await until(async () => (await state(b)) === null, 'the end at B');
  await until(async () => (await hostedLog(b)).some((e) => e.disposed), 'B to leave the conference');
  assert.ok((await hostedLog(b)).some((e) => e.command === 'hangup'));
  await a.close();
  await b.close();
});

test('a room on a domain the build does not allow never loads its script, and the accept fails', async () => {
  const a = await signedIn('host_a');
  const b = await signedIn('host_b');
  const requested = [];
  b.page.on('request', (r) => r.url().includes('external_api') && requested.push(r.url()));
  await a.page.evaluate((peer) => window.calls.startVoiceCall({ id: peer, username: 'host_b', first_name: 'B' }), b.id);
  await until(async () => (await state(b)) === 'incoming', 'B to ring');
  // The server's own token names its own host, which is not on the list.
  const outcome = await b.page.evaluate(() => window.calls.acceptCall().then(() => 'accepted', (e) => e.message));
  assert.equal(outcome, 'jitsi_external_api_load_failed');
  assert.deepEqual(requested, []);
  assert.equal(await state(b), null);
  await until(async () => (await state(a)) === null, 'the failed end at A');
  await a.close();
  await b.close();
});
