// The own profile on a phone in web mode: the hero, the card with folded extra usernames, light and dark.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { ANDROID_PHONE, openPage, settledShot as shot, startStack, unexpected } from './harness.js';

const PASSWORD = 'pass12345';
let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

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

/** The synced theme arrives with the next start. */
async function useDarkTheme(page) {
  await page.evaluate(async () => {
    const { access_token } = JSON.parse(localStorage.getItem('brenvask.web.tokens'));
    await fetch('/api/v1/settings', {
      method: 'PUT',
      headers: { authorization: `Bearer ${access_token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ theme: 'dark' }),
    });
  });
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
