// The own profile and its editor on a phone in web mode: the hero, the card with folded extra usernames,
// the username rules, the name's look and the background photo saved, light and dark.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, fileStack, openPage, settledShot as shot, unexpected, waitUntil } from './harness.js';

const PASSWORD = 'pass12345';
const stack = fileStack();

async function signInOnPhone(username) {
  const opened = await openPage(stack, { device: ANDROID_PHONE });
  const { page } = opened;
  await page.evaluate(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
  await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
  await page.getByRole('textbox', { name: 'username' }).fill(username);
  await page.getByRole('textbox', { name: 'Пароль' }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Войти', exact: true }).click();
  await page.getByRole('navigation').filter({ hasText: 'Настройки' }).waitFor();
  return opened;
}

async function apiAs(page, method, path, body) {
  return page.evaluate(
    async ([m, p, b]) => {
      const { access_token } = JSON.parse(localStorage.getItem('brenvask.web.tokens'));
      const r = await fetch(`/api/v1${p}`, {
        method: m,
        headers: { authorization: `Bearer ${access_token}`, 'content-type': 'application/json' },
        body: b ? JSON.stringify(b) : undefined,
      });
      return r.json();
    },
    [method, path, body],
  );
}

/** The synced theme arrives with the next start. */
async function useDarkTheme(page) {
  await apiAs(page, 'PUT', '/settings', { theme: 'dark' });
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
}

describe('own profile', () => {
  it('shows three extra usernames and "+2", all five when unfolded, in light and dark', async () => {
    const username = `prof_${Date.now() % 100000}`;
    await stack.server.control('seed', {
      users: [
        {
          username,
          password: PASSWORD,
          first_name: 'Вера',
          last_name: 'Тестова',
          profile_extra: {
            extra_usernames: ['@vera_a', 'VERA_A', 'vera_b', ' ', 'vera_c', 'vera_d', 'vera_e', 'vera_f'],
            profile_theme: { color: '#3b82f6', city: 'Казань', name_gradient: { from: '#fde68a', to: '#f472b6' } },
          },
        },
      ],
    });
    const { page, context, errors } = await signInOnPhone(username);
    for (const theme of ['light', 'dark']) {
      if (theme === 'dark') await useDarkTheme(page);
      await page.getByRole('navigation').getByRole('button', { name: 'Профиль' }).click();
      const card = page.getByRole('region', { name: 'Информация' });
      await card.waitFor();
      const aliases = card.getByRole('button', { expanded: false });
      assert.equal((await aliases.innerText()).replace(/\s+/g, ' ').trim(), '@vera_a @vera_b @vera_c +2 ▾');
      await shot(page, `profile-own-${theme}`);
      await aliases.click();
      assert.match(await card.getByRole('button', { expanded: true }).innerText(), /@vera_d\s+@vera_e\s+▴/);
      assert.equal(await card.getByText('Казань').count(), 1);
    }
    await page.getByRole('button', { name: 'Звонок' }).click();
    await page.getByText('Звонок себе недоступен').waitFor();
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

describe('profile editor', () => {
  // A 1x1 PNG.
  const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

  it('refuses bad usernames, saves the name look, a call-button colour and a background photo', async () => {
    const username = `edit_${Date.now() % 100000}`;
    await stack.server.control('seed', { users: [{ username, password: PASSWORD, first_name: 'Ира' }] });
    const { page, context, errors } = await signInOnPhone(username);
    await page.getByRole('navigation').getByRole('button', { name: 'Профиль' }).click();
    await page.getByRole('button', { name: 'Изменить' }).click();
    const field = page.getByRole('textbox', { name: 'Username' });
    const save = page.getByRole('button', { name: 'Сохранить' });
    for (const [typed, error] of [
      ['ab', 'Username должен быть от 3 до 32 символов'],
      ['a'.repeat(33), 'Username должен быть от 3 до 32 символов'],
      ['a-b', 'Username может содержать только буквы, цифры, _ и .'],
      ['demo', 'Этот username уже занят'],
    ]) {
      await field.fill(typed);
      await save.click();
      await page.getByText(error).first().waitFor();
    }
    await field.fill(username);

    // The flow switch saves at once, with the stored username, not the one being typed.
    await page.getByText('Градиент имени').click();
    await field.fill('not-yet-valid');
    await page.getByRole('switch', { name: 'Переливание градиента' }).check();
    await page.waitForFunction(() => document.querySelector('[role="dialog"]'));
    await page.keyboard.press('Escape');
    await expectTheme(page, (t) => t.nameGradient?.animated === true);
    assert.equal((await apiAs(page, 'GET', '/users/me')).username, username);
    await field.fill(username);

    await page.getByRole('button', { name: 'Звонок' }).click();
    await page.getByRole('button', { name: 'Выбрать цвет #ef4444' }).click();
    await page.getByRole('button', { name: 'Pacifico' }).click();
    await shot(page, 'profile-editor-light');
    await save.click();
    await page.getByText('Профиль обновлён').waitFor();
    await expectTheme(page, (t) => t.nameFont === 'pacifico' && t.buttonColors?.call === '#ef4444' && !t.buttonColors?.chat && t.color === '#d9468f');

    // The editor leaves first: opened again mid-transition, the leaving one would come back.
    await page.locator('[data-settings-page="Редактирование"]').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Изменить' }).click();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Добавить фото на фон' }).click();
    await (await chooser).setFiles({ name: 'bg.png', mimeType: 'image/png', buffer: PNG });
    await page.getByText('Фон профиля сохранён').waitFor();
    await expectTheme(page, (t) => /^\/uploads\//.test(t.backgroundImageUrl ?? ''));
    await useDarkTheme(page);
    await page.getByRole('navigation').getByRole('button', { name: 'Профиль' }).click();
    await page.getByRole('button', { name: 'Изменить' }).click();
    await page.getByRole('textbox', { name: 'Username' }).waitFor();
    await shot(page, 'profile-editor-dark');
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

async function expectTheme(page, check) {
  let me;
  await waitUntil(async () => check((me = await apiAs(page, 'GET', '/users/me')).profile_extra?.profile_theme ?? {}), 'the stored look', 5_000).catch(() =>
    assert.fail(`the stored look never matched: ${JSON.stringify(me.profile_extra)}`),
  );
}
