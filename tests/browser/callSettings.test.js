// The call page in the desktop settings panel, web mode, with Chromium's fake devices: the lists, the
// microphone meter, the push-to-talk key and the volume's one save after a drag.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, frame, settledShot, signInAs, startStack, unexpected, waitUntil } from './harness.js';

const MEDIA_ARGS = ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'];
let stack;
let mediaBrowser;

before(async () => {
  stack = await startStack();
  // The stack's own browser has no fake devices: this test signs in with one that has.
  mediaBrowser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] });
  stack = { ...stack, browser: mediaBrowser };
});
after(async () => {
  await mediaBrowser?.close();
  await stack?.stop();
});

const volumeSaves = async () =>
  (await stack.server.control('requests?path=/api/v1/settings')).requests.filter((r) => r.method === 'PUT' && r.body?.extra?.calls);

describe('call settings', () => {
  it('lists fake devices, meters the microphone, captures the key and saves a dragged volume once', async () => {
    for (const theme of ['light', 'dark']) {
      const { page, context, errors } = await signInAs(stack, 'demo');
      await page.evaluate(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
      await page.reload();
      await frame(page).getByRole('button', { name: 'Настройки' }).click();
      await page.getByRole('button', { name: theme === 'dark' ? 'Темная' : 'Светлая' }).click();
      await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
      await page.getByRole('complementary', { name: 'Разделы настроек' }).getByRole('button', { name: 'Звонки' }).click();
      await page.getByRole('heading', { name: 'Звонки' }).waitFor();

      const microphones = page.getByRole('combobox', { name: 'Микрофон' });
      await page.getByRole('button', { name: 'Тест микрофона' }).click();
      await page.getByRole('button', { name: 'Остановить тест' }).waitFor();
      // The fake microphone beeps; the meter moves once a beep is heard.
      await page.waitForFunction(() => Number(document.querySelector('[role="meter"]')?.getAttribute('aria-valuenow')) > 0);
      // Once granted, the devices carry names.
      await page.waitForFunction(() => [...document.querySelectorAll('select[aria-label="Микрофон"] option')].some((o) => /fake/i.test(o.textContent)));
      assert.equal(await microphones.locator('option').first().textContent(), 'Системный микрофон');
      await page.getByRole('button', { name: 'Остановить тест' }).click();
      assert.equal(await page.getByRole('meter').getAttribute('aria-valuenow'), '0');

      const ptt = page.getByRole('switch', { name: 'Режим рации (PTT)' });
      if ((await ptt.getAttribute('aria-checked')) !== 'true') await ptt.click();
      const capture = async (key) => {
        await page.getByRole('button', { name: /^(Назначить|Изменить)$/ }).click();
        await page.getByText('Нажмите любую клавишу…').waitFor();
        await page.keyboard.press(key);
      };
      await capture('q');
      await page.getByText('Q', { exact: true }).waitFor();
      await capture('Escape');
      await page.getByText('Q', { exact: true }).waitFor();
      await settledShot(page, `settings-calls-desktop-${theme}`);
      await capture('Delete');
      await page.getByText('Не назначена').waitFor();

      await stack.server.control('requests', undefined, 'DELETE');
      const slider = page.getByRole('slider', { name: 'Громкость звонка' });
      await slider.focus();
      // Time stands still while the keys are pressed, however slow the machine: the drag is one gesture.
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 1000);
      for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowLeft');
      await page.getByText('95%').waitFor();
      await page.clock.runFor(600);
      await page.clock.resume();
      await waitUntil(async () => (await volumeSaves()).length > 0, 'the save after the drag');
      const saves = await volumeSaves();
      assert.equal(saves.length, 1, 'one save after the drag');
      assert.equal(saves[0].body.extra.calls.volume, 95);
      for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
      await waitUntil(async () => (await volumeSaves()).length > 1, 'the save after the second drag');
      assert.deepEqual(unexpected(errors, []), []);
      await context.close();
    }
  });
});
