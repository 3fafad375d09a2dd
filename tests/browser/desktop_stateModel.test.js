// The desktop window and a browser page of two accounts act on their shared chats in a seeded random order; at
// every checkpoint, after switching chats and after a restart of the executable on its cache, the window shows
// what the server holds for its account. Also: what the window stored just before a stop survives it.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, approveQrSignIn, attachToHost, buildFrontend, CHROMIUM_ARGS, DESKTOP_EXE, frame, launchHost, startXvfb, stopHost } from './harness.js';
import { findChatId, restAs, signedInPage } from './chatSession.js';
import { checkpoint, menu, openChat, runSequence, SEED, startRun, STEPS, twoSides } from './stateModel.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe(`what the desktop window shows stays what the server holds (seed ${SEED})`, { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  const stack = {};
  const homes = [];
  let appDir;
  let x;
  let host;
  let window;

  /** Starts the executable on its data folder and answers its window's page. */
  async function startWindow(home) {
    host = launchHost({ display: x.display, serverUrl: stack.server.url, home });
    window = await attachToHost(host);
    return appPage(window);
  }

  async function stopWindow() {
    await window.close().catch(() => undefined);
    await stopHost(host);
  }

  const newHome = () => {
    homes.push(mkdtempSync(path.join(tmpdir(), 'korvallin-state-')));
    return homes.at(-1);
  };

  before(async () => {
    appDir = buildFrontend();
    stack.server = await startDevServer({ appDir });
    await stack.server.control('seed', { preset: 'demo' });
    stack.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
    x = await startXvfb();
  });

  after(async () => {
    await window?.close().catch(() => undefined);
    await stopHost(host);
    x?.xvfb.kill('SIGTERM');
    await stack.browser?.close();
    await stack.server?.stop();
    for (const dir of [appDir, ...homes]) if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('keeps a message deleted for this device gone after the executable is stopped right after', async () => {
    // Signed in before the window, so the window has no other device's sign-in to answer.
    const demo = await restAs(stack, 'demo', 'demo12345');
    const home = newHome();
    const side = { page: await startWindow(home), open: null };
    await approveQrSignIn(stack.server, side.page, 'demo');
    const directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
    const doomed = await demo.call('POST', `/chats/${directId}/messages`, { text: 'Только у меня уйдёт' });
    await openChat(side, directId);
    const bubble = () => side.page.locator(`.message-anchor[data-message-id="${doomed.id}"]`);
    assert.ok(await menu(side, doomed.id, 'Удалить у себя'));
    await bubble().waitFor({ state: 'detached' });
    // Stopped at once: what the page stored a moment ago must be on disk.
    await stopWindow();
    side.page = await startWindow(home);
    side.open = null;
    await openChat(side, directId);
    await side.page.locator(`.screen[data-chat-id="${directId}"] .message-anchor`).last().waitFor();
    assert.equal(await bubble().count(), 0);
    await stopWindow();
  });

  it(`${STEPS} actions of the window and a browser page, checked every 20, after switching chats and after a restart`, async () => {
    const home = newHome();
    const [a, b] = await twoSides(stack, (name) => (name === 'demo' ? ' (desktop)' : ' (web)'));
    a.page = await startWindow(home);
    await approveQrSignIn(stack.server, a.page, 'demo');
    b.page = (await signedInPage(stack, 'alice', 'alice12345')).page;
    const run = await startRun(a, b);

    await runSequence(run, [a, b]);

    await stopWindow();
    a.page = await startWindow(home);
    await frame(a.page).waitFor();
    a.open = null;
    await openChat(a, run.chats.group);
    await checkpoint(run, [a, b], 'after a restart of the executable');
  });
});
