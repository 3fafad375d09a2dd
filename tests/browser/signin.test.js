// The page in web mode against the fake server: splash, QR sign-in, the frame and its navigation, expiry, sign-out.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { answerAlerts, fileStack, frame, openPage, qrContent, shot, signInAs, unexpected } from './harness.js';

const stack = fileStack();

const signIn = (opts) => signInAs(stack, 'demo', opts);

describe('desktop QR sign-in in web mode', () => {
  it('shows the code, signs in on approval and lands in the frame', async () => {
    const { page, context, errors } = await openPage(stack);
    await page.getByRole('heading', { name: 'Вход на компьютер' }).waitFor();
    const content = await qrContent(page);
    assert.match(content, /token=/);
    await page.getByText('Откройте приложение на телефоне: Настройки -> Устройства -> Войти по QR').waitFor();
    await shot(page, 'sign-in-light');

    await stack.server.control('qr/approve', { username: 'demo' });
    await frame(page).waitFor();
    await page.getByText('Выберите чат слева, чтобы начать переписку.').waitFor();
    await shot(page, 'frame-light');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('navigates with the rail: settings, the profile dialog and back to chats', async () => {
    const { page, context, errors } = await signIn();
    const rail = frame(page);
    await rail.getByRole('button', { name: 'Настройки' }).click();
    await page.getByRole('heading', { name: 'Интерфейс' }).waitFor();

    await rail.getByRole('button', { name: 'Чаты' }).click();
    await page.getByText('Выберите чат слева, чтобы начать переписку.').waitFor();

    await rail.getByRole('button', { name: 'Профиль' }).click();
    const dialog = page.getByRole('dialog', { name: 'Профиль' });
    await dialog.waitFor();
    await page.getByRole('button', { name: 'Закрыть и вернуться в чат' }).click({ position: { x: 10, y: 10 } });
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('shows the expiry of a code and signs in with the renewed one', async () => {
    const { page, context, errors } = await openPage(stack);
    const first = await qrContent(page);
    await stack.server.control('qr/expire', { token: new URL(first).searchParams.get('token') });
    await page.getByText('QR-код истёк. Обновите код.').waitFor();

    await page.getByRole('button', { name: 'Обновить QR' }).click();
    await page.getByText('Откройте приложение на телефоне: Настройки -> Устройства -> Войти по QR').waitFor();
    const second = await qrContent(page);
    assert.notEqual(second, first);
    await stack.server.control('qr/approve', { username: 'demo', token: new URL(second).searchParams.get('token') });
    await frame(page).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('draws the sign-in screen and the frame in the dark theme', async () => {
    const { page, context, errors } = await openPage(stack, { theme: 'dark' });
    await qrContent(page);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await shot(page, 'sign-in-dark');
    await stack.server.control('qr/approve', { username: 'demo' });
    await frame(page).waitFor();
    await answerAlerts(page, 'Это я');
    await page.evaluate(() => {
      document.documentElement.dataset.theme = 'dark';
    });
    await shot(page, 'frame-dark');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('restores a stored session behind the splash', async () => {
    const { page, context, errors } = await signIn();
    await stack.server.control('delay', { ms: 1500, path: '/sync', count: 1 });
    await page.reload();
    await page.locator('[aria-busy="true"]').getByRole('img', { name: 'TARNIVElkos' }).waitFor();
    await frame(page).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('signs a session out when another device says the sign-in was not its owner', async () => {
    const a = await signIn();
    const b = await signIn();
    const revoked = await answerAlerts(b.page, 'Это не я! (завершить сессию)');
    assert.ok(revoked.length > 0);
    await b.page.getByText('Подозрительная сессия завершена').first().waitFor();

    await a.page.reload();
    await a.page.getByRole('heading', { name: 'Вход на компьютер' }).waitFor();
    assert.equal(await a.page.evaluate(() => localStorage.getItem('brenvask.web.tokens')), null);
    // The revoked page's own requests are refused from then on; the browser logs those answers.
    assert.deepEqual([...unexpected(a.errors, [401]), ...b.errors], []);
    await a.context.close();
    await b.context.close();
  });

  it('loads the profile-name fonts from the application itself', async () => {
    const { page, context, errors } = await openPage(stack);
    const requested = [];
    page.on('request', (r) => requested.push(r.url()));
    await qrContent(page);
    const families = ['Montserrat', 'Playfair Display', 'Oswald', 'Nunito', 'Pacifico', 'Orbitron', 'Cormorant Garamond'];
    const loaded = await page.evaluate(async (names) => {
      const out = {};
      for (const name of names) out[name] = (await document.fonts.load(`700 20px "${name}"`, 'Az')).length;
      out.cyrillic = (await document.fonts.load('800 20px "Montserrat"', 'Жж')).length;
      return out;
    }, families);
    assert.ok(Object.values(loaded).every((n) => n > 0), JSON.stringify(loaded));
    assert.ok(requested.some((u) => u.endsWith('.woff2')));
    assert.deepEqual(requested.filter((u) => !u.startsWith(stack.server.url)), []);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
