// The desktop window and a browser page of two accounts act on their shared chats in a seeded random order; at
// every checkpoint, after switching chats and after a restart of the executable on its cache, the window shows
// what the server holds for its account.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import {
  appPage,
  approveQrSignIn,
  attachToHost,
  buildFrontend,
  CHROMIUM_ARGS,
  DESKTOP_EXE,
  frame,
  freePort,
  launchHost,
  startXvfb,
  stopHost,
} from './harness.js';
import { signedInPage } from './chatSession.js';
import { checkpoint, openChat, runSequence, SEED, startRun, STEPS, twoSides } from './stateModel.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe(`what the desktop window shows stays what the server holds (seed ${SEED})`, { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  const stack = {};
  let appDir;
  let home;
  let x;
  let host;
  let window;

  /** Starts the executable on its data folder and answers its window's page. */
  async function startWindow() {
    const port = await freePort();
    host = launchHost({ port, display: x.display, serverUrl: stack.server.url, home });
    window = await attachToHost(port, host);
    return appPage(window);
  }

  before(async () => {
    appDir = buildFrontend();
    home = mkdtempSync(path.join(tmpdir(), 'korvallin-state-'));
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
    for (const dir of [appDir, home]) if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it(`${STEPS} actions of the window and a browser page, checked every 20, after switching chats and after a restart`, async () => {
    const [a, b] = await twoSides(stack, (name) => (name === 'demo' ? ' (desktop)' : ' (web)'));
    a.page = await startWindow();
    await approveQrSignIn(stack.server, a.page, 'demo');
    b.page = (await signedInPage(stack, 'alice', 'alice12345')).page;
    const run = await startRun(a, b);

    await runSequence(run, [a, b]);

    await window.close().catch(() => undefined);
    await stopHost(host);
    a.page = await startWindow();
    await frame(a.page).waitFor();
    a.open = null;
    await openChat(a, run.chats.group);
    await checkpoint(run, [a, b], 'after a restart of the executable');
  });
});
