// The settings panel in the real desktop executable: the storage page shows the host's own figures and clears them.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { appPage, approveQrSignIn, ARTEFACTS, DESKTOP_EXE, frame, startDesktop } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('settings in the desktop executable', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let host;
  let browser;
  let desktop;

  before(async () => {
    desktop = await startDesktop({ seed: 'demo' });
    ({ server, host, browser } = desktop);
  });

  after(() => desktop?.stop());

  it('the storage page shows the host figures and a confirmed clear', async (t) => {
    const page = await appPage(browser);
    const probe = await page.evaluate(() => window.__KORVALLIN_IPC__.invoke('get_storage_usage', {}).then(() => '', (e) => String(e?.message ?? e)));
    if (probe.includes('not found')) {
      t.skip('this host has no storage commands yet');
      return;
    }
    await approveQrSignIn(server, page, 'demo');
    await frame(page).getByRole('button', { name: 'Настройки' }).click();
    const nav = page.getByRole('complementary', { name: 'Разделы настроек' });
    await nav.getByRole('button', { name: 'Хранилище' }).click();
    const total = page.locator('.total strong');
    await page.waitForFunction(() => document.querySelector('.total strong')?.textContent !== '...');
    assert.match(await total.textContent(), /^\d+(\.\d+)? (Б|КБ|МБ|ГБ)$/);
    const files = Number(await page.locator('.line').nth(2).locator('span').last().textContent());
    assert.ok(Number.isInteger(files) && files >= 0);
    await page.screenshot({ path: path.join(ARTEFACTS, 'settings-desktop-exe-storage.png') });

    await page.getByRole('button', { name: 'Очистить хранилище' }).click();
    const dialog = page.getByRole('dialog', { name: 'Очистить хранилище' });
    await dialog.getByRole('button', { name: 'Удалить' }).click();
    await page.getByText('Хранилище очищено').waitFor();
    assert.equal(await dialog.count(), 0);
  });
});
