// The web app as a returning user meets it: an offline reload keeps the session, the wizard's back-and-forth
// signs in, and the desktop executable tells its user in Russian when the server cannot be reached.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, appPage, approveQrSignIn, ARTEFACTS, attachToHost, DESKTOP_EXE, fileStack, frame, freePort, launchHost, openPage, shot, startXvfb, stopHost, unexpected, waitUntil } from './harness.js';

const NETWORK_TEXT = 'Нет соединения с сервером. Проверьте интернет и попробуйте снова.';

const stack = fileStack();

const syncCount = async () => (await stack.server.control('requests?path=/api/v1/sync')).requests.length;

describe('web app offline', () => {
  it('an offline reload keeps the session and shows the frame; back online it syncs without a new sign-in', async () => {
    const { page, context, errors } = await openPage(stack);
    // "ready" comes with the worker's activation, before it takes the page: only what the page loads once it is
    // taken is kept for the offline start.
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller)
        await new Promise((taken) => navigator.serviceWorker.addEventListener('controllerchange', taken, { once: true }));
    });
    await stack.server.control('requests', undefined, 'DELETE');
    await approveQrSignIn(stack.server, page, 'demo');
    // The page reached "networkidle" long before the approval: waiting for that state again returns at once.
    await waitUntil(async () => (await syncCount()) > 0, 'the first sync');
    assert.equal(await syncCount(), 1, 'one sync per start');

    await context.setOffline(true);
    await page.reload();
    await frame(page).waitFor();
    await shot(page, 'web-offline-frame');
    assert.ok(await page.evaluate(() => localStorage.getItem('brenvask.web.tokens')), 'the stored session is kept');
    assert.equal(await page.getByRole('heading', { name: 'Вход на компьютер' }).count(), 0);

    const before = await syncCount();
    await context.setOffline(false);
    await waitUntil(async () => (await syncCount()) > before);
    await frame(page).waitFor();
    assert.ok(await page.evaluate(() => localStorage.getItem('brenvask.web.tokens')));
    // Loads refused while offline are the browser's own report of the offline state.
    assert.deepEqual(errors.filter((e) => !e.includes('ERR_INTERNET_DISCONNECTED')), []);
    await context.close();
  });
});

describe('desktop layout in a narrow window', () => {
  it('shrinks the chat list before anything scrolls sideways', async () => {
    const { page, context, errors } = await openPage(stack);
    await approveQrSignIn(stack.server, page, 'demo');
    await page.setViewportSize({ width: 620, height: 700 });
    const sizes = await page.evaluate(() => ({
      overflow: document.documentElement.scrollWidth - window.innerWidth,
      list: document.querySelector('.sidebar')?.getBoundingClientRect().width ?? -1,
    }));
    await shot(page, 'narrow-desktop-frame');
    assert.equal(sizes.overflow, 0);
    assert.ok(sizes.list >= 72 && sizes.list < 360, `list width ${sizes.list}`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('developer sign-in page', () => {
  it('signs in with the address\'s account and opens the app; a wrong password says why', async () => {
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (err) => errors.push(String(err)));

    await page.goto(`${stack.server.url}/app/dev-call-login.html?user=demo&pass=wrong`);
    assert.equal(await page.title(), 'TARNIVElkos dev login');
    await page.getByRole('status').filter({ hasText: /^Ошибка 401: \{"error":/ }).waitFor();
    await page.getByRole('heading', { name: 'Dev login' }).waitFor();
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await shot(page, `dev-login-error-${scheme}`);
    }
    assert.equal(await page.evaluate(() => localStorage.getItem('brenvask.web.tokens')), null);

    await page.goto(`${stack.server.url}/app/dev-call-login.html?user=demo&pass=demo12345`);
    await frame(page).waitFor();
    assert.equal(new URL(page.url()).pathname, '/app/');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('sign-in wizard back and forth', () => {
  it('leaving the code page and coming back through the welcome page still signs in', async () => {
    const { page, context, errors } = await openPage(stack, { device: ANDROID_PHONE });
    const password = page.getByRole('textbox', { name: 'Пароль' });
    await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
    await page.getByRole('textbox', { name: 'username' }).fill('secure');
    await password.fill('secure12345');
    await password.press('Enter');
    await page.getByRole('heading', { name: 'Код 2FA' }).waitFor();

    // Back from the code page to the form, then all the way to the welcome page and in again.
    await page.getByRole('button', { name: 'Назад', exact: true }).last().click();
    await page.getByRole('heading', { name: 'Вход в аккаунт' }).waitFor();
    await page.getByRole('button', { name: 'Назад', exact: true }).first().click();
    await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
    await page.getByRole('heading', { name: 'Вход в аккаунт' }).waitFor();
    assert.equal(await password.inputValue(), '', 'a new sign-in asks for the password again');
    assert.equal(await page.getByRole('heading', { name: 'Код 2FA' }).count(), 0);

    await password.fill('secure12345');
    await page.getByRole('button', { name: 'Войти', exact: true }).click();
    await page.getByRole('heading', { name: 'Код 2FA' }).waitFor();
    const { code } = await stack.server.control('totp?username=secure');
    await page.keyboard.type(code);
    await page.getByRole('navigation').filter({ hasText: 'Настройки' }).waitFor();
    assert.deepEqual(unexpected(errors, [401, 403]), []);
    await context.close();
  });
});

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('desktop executable without its server', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  it('shows the Russian network text, not the HTTP library\'s', async () => {
    const x = await startXvfb();
    const home = mkdtempSync(path.join(tmpdir(), 'korvallin-down-'));
    // A loopback port nobody listens on: every request is refused.
    const serverUrl = `http://127.0.0.1:${await freePort()}`;
    const host = launchHost({ display: x.display, serverUrl, home });
    let browser;
    try {
      browser = await attachToHost(host);
      const page = await appPage(browser);
      await page.getByText(NETWORK_TEXT).first().waitFor();
      await page.screenshot({ path: path.join(ARTEFACTS, 'desktop-server-down.png') });
      assert.equal(await page.getByText("Couldn't connect to server").count(), 0);
    } finally {
      await browser?.close().catch(() => undefined);
      await stopHost(host);
      x.xvfb.kill('SIGTERM');
      rmSync(home, { recursive: true, force: true });
    }
  });
});
