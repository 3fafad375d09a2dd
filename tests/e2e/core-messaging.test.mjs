// Two people in web mode against the fake server: a message arrives over the realtime socket, and a
// message sent while the sender's network is cut waits as pending, then is delivered exactly once.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startDevServer } from '../../tools/devserver/testing/start.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const FIXTURE = path.join(HERE, 'fixtures', 'chat-page');
const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

let appDir;
let server;
let browser;

before(async () => {
  appDir = await mkdtemp(path.join(tmpdir(), 'core-e2e-'));
  await build({
    root: FIXTURE,
    base: './',
    logLevel: 'error',
    configFile: false,
    define: { __APP_VERSION__: JSON.stringify('e2e') },
    build: { outDir: appDir, emptyOutDir: true },
  });
  server = await startDevServer({ demo: true, appDir });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (appDir) await rm(appDir, { recursive: true, force: true });
});

async function signedInPage(username, password, peer) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.url}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, password]);
  // Pushes are only delivered to an open socket.
  await page.waitForFunction(() => window.harness.isConnected());
  const chatId = await page.evaluate((name) => window.harness.openDirectChat(name), peer);
  assert.ok(chatId, `${username} sees the direct chat with ${peer}`);
  return { context, page, chatId, messages: page.getByRole('list', { name: 'messages' }).getByRole('listitem') };
}

const withText = (messages, text) => messages.filter({ hasText: new RegExp(`^${text}$`) });

test('a message reaches the other person live, and an offline send is delivered once when the network returns', async () => {
  const demo = await signedInPage('demo', 'demo12345', 'alice');
  const alice = await signedInPage('alice', 'alice12345', 'demo');
  assert.equal(demo.chatId, alice.chatId);

  // Online: Alice sees Demo's message through her realtime socket, without reloading anything.
  const first = `online ${Date.now()}`;
  assert.equal(await demo.page.evaluate((t) => window.harness.send(t), first), 'sent');
  await withText(alice.messages, first).waitFor();
  assert.equal(await withText(alice.messages, first).count(), 1);

  // Offline: the send waits as pending on Demo's side and never reaches Alice.
  await demo.context.setOffline(true);
  const second = `offline ${Date.now()}`;
  assert.equal(await demo.page.evaluate((t) => window.harness.send(t), second), 'pending');
  const pending = withText(demo.messages, second);
  assert.equal(await pending.getAttribute('data-status'), 'pending');
  assert.equal(await withText(alice.messages, second).count(), 0);

  // Back online: the outbox flushes, Demo's copy is confirmed and Alice gets it exactly once. Alice's page
  // acknowledges delivery at once, so Demo's copy may already read "delivered" when it is looked at.
  await demo.context.setOffline(false);
  await demo.page.locator(`#messages li:is([data-status="sent"], [data-status="delivered"])`, { hasText: second }).waitFor();
  await withText(alice.messages, second).waitFor();
  assert.equal(await withText(demo.messages, second).count(), 1);
  assert.equal(await withText(alice.messages, second).count(), 1);

  const sends = (await server.control('requests')).requests.filter(
    (r) => r.method === 'POST' && r.path.endsWith(`/chats/${demo.chatId}/messages`) && r.body?.text === second,
  );
  assert.equal(sends.length, 1, 'the queued message was posted once');
  assert.match(String(sends[0].body.client_local_id), /^local:/);

  await demo.context.close();
  await alice.context.close();
});
