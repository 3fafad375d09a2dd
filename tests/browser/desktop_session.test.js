// A signed-in desktop window while the server goes away and comes back, and when another session ends its device.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { api, login } from '../../tools/devserver/testing/client.js';
import { appPage, approveQrSignIn, DESKTOP_EXE, frame, startDesktop } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('a signed-in desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let browser;
  let desktop;

  before(async () => {
    desktop = await startDesktop({ seed: 'demo' });
    ({ server, browser } = desktop);
  });

  after(() => desktop?.stop());

  const connected = async () => (await server.control('ws')).connections.length === 1;
  const until = async (check) => {
    while (!(await check())) await new Promise((r) => setTimeout(r, 50));
  };

  it('signs in', async () => {
    const page = await appPage(browser);
    await approveQrSignIn(server, page, 'demo');
    await until(connected);
  });

  it('shows the connection status while the server is away and hides it when it is back', async () => {
    const page = await appPage(browser);
    const badge = page.getByRole('status').filter({ hasText: 'Соединение' });
    await server.control('ws/refuse', { count: 2, status: 503 });
    await server.control('ws/drop', {});
    await badge.waitFor({ timeout: 5000 });
    await badge.waitFor({ state: 'detached', timeout: 15000 });
    await until(connected);
  });

  it('shows the sign-in screen within 5 s of its device being ended elsewhere, without a restart', async () => {
    const page = await appPage(browser);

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
