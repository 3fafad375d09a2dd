// The devices page on a phone in web mode: the gate asked once per tab, a locked session that cannot be
// ended, ending a second sign-in, and approving a desktop sign-in by scanning its code with the camera
// (Chromium's fake camera plays a picture of the code).
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { encode } from 'uqr';
import { ANDROID_PHONE, CHROMIUM_ARGS, frame, openPage, qrContent, settledShot as shot, startStack, unexpected } from './harness.js';

const PASSWORD = 'pass12345';
let stack;
let tmp;
before(async () => {
  stack = await startStack();
  tmp = mkdtempSync(path.join(os.tmpdir(), 'devices-'));
});
after(async () => {
  await stack?.stop();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

/** A grey-scale Y4M clip of one picture: the QR code of the text, centred on white. */
function qrClip(text, file) {
  const modules = encode(text, { ecc: 'M', border: 0 }).data;
  const [w, h, cell] = [640, 480, 8];
  const side = modules.length * cell;
  const [x0, y0] = [(w - side) >> 1, (h - side) >> 1];
  const luma = Buffer.alloc(w * h, 235);
  for (let y = 0; y < side; y += 1) {
    for (let x = 0; x < side; x += 1) {
      if (modules[Math.floor(y / cell)][Math.floor(x / cell)]) luma[(y0 + y) * w + x0 + x] = 16;
    }
  }
  const chroma = Buffer.alloc((w / 2) * (h / 2) * 2, 128);
  const picture = Buffer.concat([Buffer.from('FRAME\n'), luma, chroma]);
  writeFileSync(file, Buffer.concat([Buffer.from(`YUV4MPEG2 W${w} H${h} F30:1 Ip A1:1 C420jpeg\n`), picture, picture]));
}

async function phoneSignIn(browser, username) {
  const context = await browser.newContext({ ...ANDROID_PHONE, permissions: ['camera'] });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.goto(`${stack.server.url}/app/`);
  await page.evaluate(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
  await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
  await page.getByRole('textbox', { name: 'username' }).fill(username);
  await page.getByRole('textbox', { name: 'Пароль' }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Войти', exact: true }).click();
  const tabs = page.getByRole('navigation').filter({ hasText: 'Настройки' });
  await tabs.waitFor();
  return { page, context, errors, tabs };
}

async function openDevices({ page, tabs }) {
  await tabs.getByRole('button', { name: 'Настройки' }).click();
  await page.getByRole('button', { name: /Устройства/ }).first().click();
}

describe('devices on a phone', () => {
  it('asks once per tab, ends a second sign-in, keeps a locked one, and approves a scanned desktop code', async () => {
    const username = `dev_${Date.now() % 100000}`;
    await stack.server.control('seed', {
      users: [
        {
          username,
          password: PASSWORD,
          first_name: 'Дина',
          devices: [
            { device_name: 'Старый ноутбук', platform: 'windows', device_type: 'Windows' },
            { device_name: 'Новый планшет', platform: 'android', locked: true },
          ],
        },
      ],
    });
    const desktop = await openPage(stack);
    const code = await qrContent(desktop.page);
    const clip = path.join(tmp, 'qr.y4m');
    qrClip(code, clip);
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: [...CHROMIUM_ARGS, '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${clip}`],
    });
    try {
      const phone = await phoneSignIn(browser, username);
      const { page } = phone;
      await openDevices(phone);
      await page.getByText('После подтверждения покажем ваши устройства и историю входов.').waitFor();
      await page.getByRole('button', { name: 'Подтвердить' }).click();
      await page.getByText('Старый ноутбук').waitFor();
      const locked = page.locator('.device', { hasText: 'Новый планшет' }).getByRole('button', { name: 'Завершить' });
      assert.equal(await locked.isDisabled(), true);
      await shot(page, 'settings-devices-light');
      await page.locator('.device', { hasText: 'Старый ноутбук' }).getByRole('button', { name: 'Завершить' }).click();
      await page.getByText('Сессия завершена').waitFor();
      await page.getByText('Старый ноутбук').waitFor({ state: 'detached' });

      // Back and in again: the tab remembers the answer.
      await page.getByRole('button', { name: 'Назад' }).click();
      await page.getByRole('button', { name: /Устройства/ }).first().click();
      await page.getByText('Новый планшет').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Подтвердить' }).count(), 0);

      // The scanner closes itself as soon as it reads the code, often before a wait for it would look: the
      // approval it leads to is what shows that it scanned.
      await page.getByRole('button', { name: 'Войти по QR' }).click();
      await page.getByText('Компьютер авторизован').waitFor();
      assert.equal(await page.getByRole('dialog', { name: 'Сканер QR' }).count(), 0);
      await frame(desktop.page).waitFor();
      assert.deepEqual(phone.errors, []);
      assert.deepEqual(unexpected(desktop.errors, []), []);
      await phone.context.close();
    } finally {
      await browser.close();
      await desktop.context.close();
    }
  });
});
