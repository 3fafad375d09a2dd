// A device ended from another session: the desktop window goes back to the sign-in screen by itself.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { api, login } from '../../tools/devserver/testing/client.js';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, attachToHost, DESKTOP_EXE, frame, freePort, launchHost, qrContent, startXvfb, stopHost } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('a desktop session ended elsewhere', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let x;
  let host;
  let browser;
  let dataHome;

  before(async () => {
    server = await startDevServer({});
    await server.control('seed', { preset: 'demo' });
    x = await startXvfb();
    dataHome = mkdtempSync(path.join(tmpdir(), 'korvallin-ended-'));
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

  it('shows the sign-in screen within 5 s without a restart', async (t) => {
    const page = await appPage(browser);
    const probe = await page.evaluate(() => window.__KORVALLIN_IPC__.invoke('connect_realtime', {}).then(() => '', (e) => String(e?.message ?? e)));
    if (probe.includes('not found')) {
      t.skip('this host has no connect_realtime command yet');
      return;
    }
    const content = await qrContent(page);
    await server.control('qr/approve', { username: 'demo', token: new URL(content).searchParams.get('token') });
    await frame(page).waitFor();
    await page.waitForFunction(() => window.__KORVALLIN_IPC__ !== undefined);
    // Wait until the window's realtime link is up, so its end is what the window reacts to.
    await page.waitForTimeout(500);

    const phone = await login(server.url, 'demo', 'demo12345', { client_device_id: 'phone-of-demo' });
    const token = phone.tokens.access_token;
    const { body } = await api(server.url, 'GET', '/devices?current_device_id=phone-of-demo', { token });
    // The window's records (the QR request's and the one it registers itself): all but the phone's.
    const others = body.devices.filter((d) => !d.is_current);
    assert.ok(others.length > 0, 'the desktop window has a device of its own');
    const endedAt = Date.now();
    for (const device of others) {
      const ended = await api(server.url, 'POST', `/devices/${device.id}/terminate?current_device_id=phone-of-demo`, { token });
      assert.equal(ended.status, 200);
    }

    await page.getByRole('img', { name: 'QR-код для входа' }).waitFor({ timeout: 5000 });
    assert.ok(Date.now() - endedAt < 5000);
    await page.getByText('Сеанс завершён. Войдите снова.').waitFor({ timeout: 1000 });
    assert.equal(await frame(page).count(), 0);
  });
});
