// The chat list in the desktop executable under Xvfb: the demo list through the host's commands after sign-in,
// and again from the host's cache after a restart with the server gone.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, approveQrSignIn, ARTEFACTS, attachToHost, DESKTOP_EXE, launchHost, startXvfb, stopHost } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');
const demoRows = (page) => page.getByRole('list', { name: 'Чаты' }).getByRole('listitem');

describe('chat list in the desktop executable', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let x;
  let host;
  let browser;
  let dataHome;

  async function start() {
    host = launchHost({ display: x.display, serverUrl: server.url, home: dataHome });
    browser = await attachToHost(host);
    return appPage(browser);
  }

  before(async () => {
    server = await startDevServer({});
    await server.control('seed', { preset: 'demo' });
    x = await startXvfb();
    dataHome = mkdtempSync(path.join(tmpdir(), 'korvallin-chatlist-'));
  });

  after(async () => {
    await browser?.close().catch(() => undefined);
    await stopHost(host);
    x?.xvfb.kill('SIGTERM');
    await server?.stop().catch(() => undefined);
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  });

  it('shows the demo list after sign-in, and from the cache after a restart without the server', async (t) => {
    let page = await start();
    const probe = await page.evaluate(() => window.__KORVALLIN_IPC__.invoke('connect_realtime', {}).then(() => '', (e) => String(e?.message ?? e)));
    if (probe.includes('not found')) {
      t.skip('this host has no connect_realtime command yet');
      return;
    }
    await approveQrSignIn(server, page, 'demo');
    await demoRows(page).filter({ hasText: 'Команда проекта' }).waitFor();
    const online = await demoRows(page).count();
    await page.screenshot({ path: path.join(ARTEFACTS, 'chatlist-desktop.png') });

    await browser.close().catch(() => undefined);
    await stopHost(host);
    await server.stop();
    page = await start();
    await demoRows(page).filter({ hasText: 'Команда проекта' }).waitFor();
    assert.equal(await demoRows(page).count(), online);
    await page.screenshot({ path: path.join(ARTEFACTS, 'chatlist-desktop-offline.png') });
  });
});
