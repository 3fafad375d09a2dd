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

  it('draws a list too big to hand over as a value: the page fetches it once from the app origin', async () => {
    await browser?.close().catch(() => undefined);
    await stopHost(host);
    server = await startDevServer({});
    // 1,000 chats make an answer of about 1.5 MB.
    await server.control('seed', { preset: 'large', username: 'big', chats: 1000, messages: 1000 });
    rmSync(dataHome, { recursive: true, force: true });
    dataHome = mkdtempSync(path.join(tmpdir(), 'korvallin-chatlist-'));
    const page = await start();
    await approveQrSignIn(server, page, 'big');
    await demoRows(page).first().waitFor({ timeout: 60_000 });
    const fetched = await page.evaluate(() =>
      performance.getEntriesByType('resource').filter((r) => r.name.includes('/__answers/')).map((r) => r.name),
    );
    assert.ok(fetched.length >= 1, 'no answer was fetched');
    // Taken once: asked again, the same path is only the app's page, as any unknown path is.
    const again = await page.evaluate((url) => fetch(url).then((r) => r.text()), fetched[0]);
    assert.ok(again.trimStart().startsWith('<'), `the answer was served twice: ${again.slice(0, 40)}`);
  });
});
