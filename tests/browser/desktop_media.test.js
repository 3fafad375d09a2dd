// The desktop window grants the microphone and camera to the app's own page, so calls and voice
// messages never meet a browser prompt the window could not show.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, attachToHost, DESKTOP_EXE, freePort, launchHost, startXvfb, stopHost } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('desktop media grant', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let x;
  let host;
  let browser;
  let dataHome;

  before(async () => {
    server = await startDevServer({});
    x = await startXvfb();
    dataHome = mkdtempSync(path.join(tmpdir(), 'korvallin-media-'));
    const port = await freePort();
    host = launchHost({ port, display: x.display, serverUrl: server.url, home: dataHome });
    browser = await attachToHost(port, host);
  });

  after(async () => {
    await browser?.close().catch(() => undefined);
    await stopHost(host);
    x?.xvfb.kill('SIGTERM');
    await server?.stop();
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  });

  it('the app page holds the microphone and camera permissions', async () => {
    const page = await appPage(browser);
    await page.waitForFunction(() => document.readyState === 'complete');
    const states = await page.evaluate(async () =>
      Promise.all(['microphone', 'camera'].map(async (name) => (await navigator.permissions.query({ name })).state)),
    );
    assert.deepEqual(states, ['granted', 'granted']);
  });
});
