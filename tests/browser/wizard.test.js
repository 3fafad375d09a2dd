// The sign-in wizard of an Android phone's browser: registration and a sign-in with a two-factor code.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, fileStack, openPage, shot, unexpected } from './harness.js';

const stack = fileStack();

const tabs = (page) => page.getByRole('navigation').filter({ hasText: 'Настройки' });

describe('sign-in wizard on Android', () => {
  it('registers a new account step by step and lands in the mobile layout', async () => {
    const { page, context, errors } = await openPage(stack, { device: ANDROID_PHONE });
    await page.getByRole('button', { name: 'Зарегистрироваться' }).click();

    const name = page.getByRole('textbox', { name: 'желаемый username' });
    await name.fill('@@ab');
    await page.getByRole('button', { name: 'Продолжить' }).click();
    await page.getByText('Username должен быть не короче 3 символов').waitFor();
    await name.fill('demo');
    await page.getByRole('button', { name: 'Продолжить' }).click();
    await page.getByText('Этот username уже занят').waitFor();
    await name.fill('new.user_1');
    await page.getByRole('button', { name: 'Продолжить' }).click();

    await page.getByRole('heading', { name: 'Придумайте пароль' }).waitFor();
    const next = page.getByRole('button', { name: 'Продолжить' });
    await page.getByRole('textbox', { name: 'Пароль' }).fill('abcdefgh');
    assert.equal(await next.isDisabled(), true);
    await page.getByRole('textbox', { name: 'Пароль' }).fill('Abcdefgh12');
    await page.getByText('Надёжный пароль').waitFor();
    await next.click();

    await page.getByRole('heading', { name: 'Профиль' }).waitFor();
    const finish = page.getByRole('button', { name: 'Завершить регистрацию' });
    assert.equal(await finish.isDisabled(), true);
    await page.getByRole('textbox', { name: 'Имя' }).fill('Нина');
    await page.getByRole('checkbox').check();
    await shot(page, 'wizard-profile-light');
    await finish.click();
    await tabs(page).waitFor();

    // The bottom tabs switch the stack's root; the page that left is gone once its slide ends.
    await tabs(page).getByRole('button', { name: 'Настройки' }).click();
    await page.getByRole('heading', { name: 'Настройки' }).waitFor();
    await tabs(page).getByRole('button', { name: 'Профиль' }).click();
    await page.getByRole('heading', { name: 'Профиль' }).waitFor();
    await page.getByRole('heading', { name: 'Настройки' }).waitFor({ state: 'detached' });
    await shot(page, 'mobile-frame-light');
    // The fake server has no PUT /settings yet; the wizard ignores that failure by design.
    assert.deepEqual(unexpected(errors, ['(404 PUT /api/v1/settings)', 'Failed to load resource: the server responded with a status of 404 (Not Found)']), []);
    await context.close();
  });

  it('signs in with a password and a two-factor code, shaking the pad on a wrong one', async () => {
    const { page, context, errors } = await openPage(stack, { device: ANDROID_PHONE, theme: 'dark' });
    await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
    await page.getByRole('textbox', { name: 'username' }).fill('secure');
    await page.getByRole('textbox', { name: 'Пароль' }).fill('wrong-password');
    await page.getByRole('button', { name: 'Войти', exact: true }).click();
    await page.getByText('Неверный username или пароль').waitFor();

    await page.getByRole('textbox', { name: 'Пароль' }).fill('secure12345');
    await page.getByRole('button', { name: 'Войти', exact: true }).click();
    await page.getByRole('heading', { name: 'Код 2FA' }).waitFor();
    await shot(page, 'wizard-code-dark');

    const { code } = await stack.server.control('totp?username=secure');
    const wrong = code === '000000' ? '111111' : '000000';
    await page.keyboard.type(wrong);
    await page.getByText('Неверный код').waitFor();
    await page.keyboard.type(code);
    await tabs(page).waitFor();
    assert.deepEqual(unexpected(errors, [401, 403]), []);
    await context.close();
  });

  it('switches the theme with the morph and keeps it', async () => {
    const { page, context, errors } = await openPage(stack, { device: ANDROID_PHONE });
    const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
    assert.equal(await theme(), 'light');
    await page.getByRole('tab', { name: 'Тёмная' }).click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark' && !document.documentElement.classList.contains('theme-morph'));
    await page.reload();
    await page.getByRole('tab', { name: 'Тёмная', selected: true }).waitFor();
    assert.equal(await theme(), 'dark');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
