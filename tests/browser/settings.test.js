// The settings screens in web mode: home and its banners, the desktop panel, appearance, privacy and blocks,
// security with two-factor and the archive PIN, storage, VPN, and account deletion.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { ANDROID_PHONE, animationsSettled, frame, openPage, qrContent, settledShot as shot, startStack, unexpected, waitUntil } from './harness.js';

const PASSWORD = 'pass12345';
let stack;
let serial = 0;
const userIds = new Map();
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

/** A fresh account (and chats) of its own for each test, so the tests never see each other's changes. */
async function seedUser({ guest = false, chats = [] } = {}) {
  serial += 1;
  const username = `set_${serial}_${Date.now() % 100000}`;
  const seeded = await stack.server.control('seed', {
    users: [{ username, password: PASSWORD, first_name: guest ? 'Guest' : 'Вера', last_name: 'Тестова', guest }],
    chats: chats.map((c) => ({ ...c, members: c.members.map((m) => (m === '$me' ? username : m)), archived_by: c.archived_by?.map(() => username) })),
  });
  userIds.set(username, seeded.users[username]);
  return username;
}


const tabs = (page) => page.getByRole('navigation').filter({ hasText: 'Настройки' });

async function phoneSignIn(username, { theme, inviteBanner = false } = {}) {
  const context = await stack.browser.newContext(ANDROID_PHONE);
  if (!inviteBanner) await context.addInitScript(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
  const opened = await openInContext(context);
  const { page } = opened;
  await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
  await page.getByRole('textbox', { name: 'username' }).fill(username);
  await page.getByRole('textbox', { name: 'Пароль' }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Войти', exact: true }).click();
  await tabs(page).waitFor();
  if (theme) await useTheme(page, theme);
  return opened;
}

async function openInContext(context) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (msg) => msg.type() === 'error' && errors.push(msg.text()));
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.goto(`${stack.server.url}/app/`);
  return { page, context, errors };
}

/** The theme is the account's synced setting: set there, it arrives with the next start's sync. */
async function useTheme(page, theme) {
  await apiAs(page, 'PUT', '/settings', { theme });
  await page.reload();
  await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
}

async function desktopSignIn(username, { theme } = {}) {
  const opened = await openPage(stack);
  const token = new URL(await qrContent(opened.page)).searchParams.get('token');
  await stack.server.control('qr/approve', { username, token });
  await frame(opened.page).waitFor();
  if (theme) await useTheme(opened.page, theme);
  return opened;
}

async function openSettings(page) {
  await tabs(page).getByRole('button', { name: 'Настройки' }).click();
  await page.getByRole('heading', { name: 'Настройки' }).waitFor();
}

const homeRows = (page) => page.locator('[data-settings-page="Настройки"] section').first().locator('button');
const toast = (page, text) => page.locator('[role="status"], [role="alert"], .toast').filter({ hasText: text }).first();
const settingsPuts = async () =>
  (await stack.server.control('requests?path=/api/v1/settings')).requests.filter((r) => r.method === 'PUT').length;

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

describe('settings home', () => {
  it('lists seven rows, unlocks developer mode by seven taps and copies the invite', async () => {
    const me = await seedUser();
    for (const theme of ['light', 'dark']) {
      const { page, context, errors } = await phoneSignIn(me, { theme });
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      await openSettings(page);
      assert.deepEqual(await homeRows(page).locator('.label').allTextContents(), [
        'Интерфейс', 'Приватность', 'Устройства', 'Чаты', 'Звонки', 'Хранилище', 'Пригласить друга',
      ]);
      await page.getByText('Приглашено: 0').waitFor();
      await shot(page, `settings-home-${theme}`);
      if (theme === 'dark') {
        assert.deepEqual(unexpected(errors, []), []);
        await context.close();
        break;
      }

      const version = page.getByRole('button', { name: /Версия приложения/ });
      for (let i = 0; i < 7; i += 1) await version.click();
      assert.equal(await page.evaluate(() => localStorage.getItem('korvallin_dev_unlocked')), '1');

      await page.getByRole('button', { name: /Пригласить друга/ }).click();
      await page.getByText('Ссылка скопирована').waitFor();
      assert.match(await page.evaluate(() => navigator.clipboard.readText()), /\/invite\/[0-9a-f]+$/);
      assert.deepEqual(unexpected(errors, []), []);
      await context.close();
    }
  });

  it('a guest sees six rows, confirms the account after a password mismatch, and gets the install banner', async () => {
    const guest = await seedUser({ guest: true });
    const { page, context, errors } = await phoneSignIn(guest);
    const install = page.getByRole('region', { name: 'Закрепите TARNIVElkos' });
    await install.waitFor();
    assert.equal(await page.getByRole('region', { name: 'Пригласите друга' }).count(), 0);
    await install.getByRole('button', { name: 'Закрепить' }).click();
    await page.getByRole('dialog', { name: 'Как закрепить' }).waitFor();
    await page.getByText('Android', { exact: true }).waitFor();
    await shot(page, 'settings-install-instructions-light');
    await page.getByRole('button', { name: 'Понял' }).click();

    await openSettings(page);
    const labels = await homeRows(page).locator('.label').allTextContents();
    assert.deepEqual(labels, ['Подтвердить аккаунт', 'Закрепить приложение', 'Интерфейс', 'Приватность', 'Устройства', 'Чаты', 'Звонки', 'Хранилище']);
    await page.getByRole('button', { name: 'Подтвердить аккаунт' }).click();
    const sheet = page.getByRole('dialog', { name: 'Подтвердить аккаунт' });
    assert.equal(await sheet.getByPlaceholder('Имя').inputValue(), '', 'the first name "Guest" is not offered');
    await sheet.getByPlaceholder('username').fill(`${guest}_ok`);
    await sheet.getByPlaceholder('Имя').fill('Гость');
    await sheet.getByPlaceholder('Новый пароль').fill('newpass123');
    await sheet.getByPlaceholder('Еще раз').fill('newpass124');
    // The own profile changing elsewhere while the sheet is open keeps what was typed, passwords included.
    await page.evaluate(() => window.addEventListener('tarnivelkos:profile-updated', () => (window.profileUpdated = true), { once: true }));
    await stack.server.control('ws/push', {
      username: guest,
      type: 'profile.updated',
      payload: { id: userIds.get(guest), username: guest, first_name: 'Guest', last_name: 'Иванова', profile_extra: { temporary_account: true } },
    });
    await page.waitForFunction(() => window.profileUpdated === true);
    assert.deepEqual(
      await Promise.all(['username', 'Имя', 'Необязательно', 'Новый пароль', 'Еще раз'].map((p) => sheet.getByPlaceholder(p).inputValue())),
      [`${guest}_ok`, 'Гость', 'Тестова', 'newpass123', 'newpass124'],
    );
    await sheet.getByRole('button', { name: 'Подтвердить' }).click();
    await page.getByText('Пароли не совпадают').waitFor();
    await shot(page, 'settings-guest-confirm-light');
    await sheet.getByPlaceholder('Еще раз').fill('newpass123');
    await sheet.getByRole('button', { name: 'Подтвердить' }).click();
    await page.getByText('Аккаунт подтвержден').waitFor();
    await page.getByRole('button', { name: /Пригласить друга/ }).waitFor();
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });

  it('the invite banner shows 900 ms after the frame and never again after "Пригласить"', async () => {
    const me = await seedUser();
    const { page, context, errors } = await phoneSignIn(me, { inviteBanner: true });
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const banner = page.getByRole('region', { name: 'Пригласите друга' });
    assert.equal(await banner.count(), 0, 'not at once');
    await banner.waitFor();
    await shot(page, 'settings-invite-banner-light');
    await banner.getByRole('button', { name: 'Пригласить' }).click();
    await page.getByText('Ссылка скопирована').waitFor();
    await banner.waitFor({ state: 'detached' });
    // The page's clock is run past the moment the banner would show.
    await page.clock.install();
    await page.reload();
    await tabs(page).waitFor();
    await page.clock.runFor(1200);
    assert.equal(await banner.count(), 0, 'closed for good');
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

describe('desktop settings panel', () => {
  it('follows the route, keeps "Приватность" lit on its sub-pages, and shows the interface page for deletion', async () => {
    const me = await seedUser();
    for (const theme of ['light', 'dark']) {
      const { page, context, errors } = await desktopSignIn(me, { theme });
      await frame(page).getByRole('button', { name: 'Настройки' }).click();
      const nav = page.getByRole('complementary', { name: 'Разделы настроек' });
      await nav.waitFor();
      await page.getByRole('heading', { name: 'Интерфейс' }).waitFor();
      assert.equal(await page.getByText('Свайп чата влево').count(), 0, 'the panel offers only the theme');
      await shot(page, `settings-desktop-panel-${theme}`);
      const current = () => nav.locator('[aria-current="page"]').textContent();
      await nav.getByRole('button', { name: 'Приватность' }).click();
      await page.getByRole('heading', { name: 'Приватность' }).waitFor();
      await page.getByRole('button', { name: 'Заблокированные пользователи' }).click();
      await page.getByRole('heading', { name: 'Заблокированные' }).waitFor();
      assert.equal((await current()).trim(), 'Приватность');
      await nav.getByRole('button', { name: 'Приватность' }).click();
      await page.getByRole('button', { name: '2FA и архив' }).click();
      await page.getByRole('heading', { name: 'Безопасность' }).waitFor();
      assert.equal((await current()).trim(), 'Приватность');
      await shot(page, `settings-desktop-security-${theme}`);

      await nav.getByRole('button', { name: 'Хранилище' }).click();
      await page.getByRole('heading', { name: 'Хранилище' }).waitFor();
      await page.getByText('Занято').waitFor();
      await shot(page, `settings-desktop-storage-${theme}`);
      assert.deepEqual(unexpected(errors, []), []);
      await context.close();
    }
  });
});

describe('appearance', () => {
  it('a dark preset switches the theme, a slider saves once after it stops, and another device follows', async () => {
    const me = await seedUser();
    const { page, context, errors } = await phoneSignIn(me);
    const other = await phoneSignIn(me);
    await openSettings(page);
    await page.locator('[data-settings-page="Настройки"]').getByRole('button', { name: 'Чаты' }).click();
    await page.getByRole('listbox', { name: 'Фон чата' }).waitFor();
    await shot(page, 'settings-chats-light');
    const presets = page.getByRole('listbox', { name: 'Фон чата' }).getByRole('option');
    const darkPreset = page.getByRole('option', { name: 'Тёмная', exact: true });
    assert.ok((await presets.count()) === 15);
    const strip = page.getByRole('listbox', { name: 'Фон чата' });
    await strip.hover();
    await page.mouse.wheel(0, 240);
    await page.waitForFunction(() => document.querySelector('[aria-label="Фон чата"][role="listbox"]').scrollLeft > 0);
    await darkPreset.click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await shot(page, 'settings-chats-dark');

    await stack.server.control('requests', undefined, 'DELETE');
    const slider = page.getByRole('slider', { name: 'Размер текста в чате' });
    await slider.focus();
    // Time stands still while the keys are pressed, however slow the machine: the drag is one gesture.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    for (let i = 0; i < 8; i += 1) await page.keyboard.press('ArrowRight');
    const scale = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--chat-msg-scale').trim());
    await waitUntil(async () => (await scale()) === '1.2', 'the drag shown');
    assert.equal(await settingsPuts(), 0, 'nothing while dragging');
    await page.clock.resume();
    await waitUntil(async () => (await settingsPuts()) > 0, 'the save after the drag');
    assert.equal(await settingsPuts(), 1, 'one save after the drag');
    await other.page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await other.page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--chat-msg-scale').trim() === '1.2');

    await page.getByRole('button', { name: 'Назад' }).click();
    await page.getByRole('button', { name: 'Интерфейс' }).click();
    await page.getByRole('button', { name: 'Темная' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Темная' }).getAttribute('aria-pressed'), 'true');
    await page.getByRole('button', { name: /Ничего/ }).click();
    await shot(page, 'settings-interface-dark');
    await page.getByRole('button', { name: 'Светлая' }).click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await shot(page, 'settings-interface-light');
    assert.deepEqual(unexpected(errors, []), []);
    await other.context.close();
    await context.close();
  });
});

describe('privacy and blocked users', () => {
  it('syncs the flags, checks the birthday, locks it once changed, and changes and lifts a block', async () => {
    const me = await seedUser();
    const { page, context, errors } = await phoneSignIn(me);
    await openSettings(page);
    await page.getByRole('button', { name: 'Приватность' }).click();
    const hide = page.getByRole('switch', { name: 'Скрыть меня из поиска' });
    assert.equal(await hide.getAttribute('aria-checked'), 'false');
    await hide.click();
    await page.waitForFunction(() => document.querySelector('[aria-label="Скрыть меня из поиска"]')?.getAttribute('aria-checked') === 'true');
    const settings = await apiAs(page, 'GET', '/settings');
    assert.equal(settings.extra.hide_from_search, true);
    await shot(page, 'settings-privacy-light');

    await page.getByRole('button', { name: 'Город и день рождения' }).click();
    await page.getByRole('textbox', { name: 'День' }).fill('31');
    await page.getByRole('combobox', { name: 'Месяц' }).selectOption('4');
    await page.getByRole('button', { name: 'Сохранить профиль' }).click();
    await page.getByText('Проверьте дату рождения').waitFor();
    await page.getByRole('textbox', { name: 'День' }).fill('29');
    await page.getByRole('combobox', { name: 'Месяц' }).selectOption('2');
    await page.getByPlaceholder('Например, Москва').fill('  Нижний    Новгород ');
    await page.getByRole('button', { name: 'Сохранить профиль' }).click();
    await page.getByText('Профиль сохранён').waitFor();
    const profile = (await apiAs(page, 'GET', '/settings')).extra.profile_theme;
    assert.deepEqual(profile.birthday, { day: 29, month: 2, year: null });
    assert.equal(profile.city, 'Нижний Новгород');

    // Changed just now: locked for three months, while the city still saves.
    await page.getByText('Дату рождения можно менять раз в 3 месяца.').waitFor();
    assert.equal(await page.getByRole('textbox', { name: 'День' }).isDisabled(), true);
    await page.getByPlaceholder('Например, Москва').fill('Казань');
    await page.getByRole('button', { name: 'Сохранить профиль' }).click();
    await page.waitForFunction(() => document.querySelectorAll('button').length > 0);
    await page.getByText('Профиль сохранён').last().waitFor();
    await shot(page, 'settings-privacy-profile-light');

    const alice = (await stack.server.control('seed', { users: [{ username: `${me}_x`, first_name: 'Блок' }] })).users[`${me}_x`];
    await apiAs(page, 'POST', '/blocks', { user_id: alice, block_type: 'standard' });
    await page.getByRole('button', { name: 'Назад' }).click();
    await page.getByRole('button', { name: 'Заблокированные пользователи' }).click();
    await page.getByText('Обычная', { exact: true }).waitFor();
    await page.getByRole('button', { name: /Блок/ }).click();
    await page.getByRole('button', { name: 'Теневая блокировка' }).click();
    await page.getByText('Тип блокировки изменён').waitFor();
    await page.getByText('Теневая', { exact: true }).waitFor();
    await shot(page, 'settings-blocked-light');
    await page.getByRole('button', { name: /Блок/ }).click();
    await page.getByRole('button', { name: 'Снять блокировку' }).click();
    await page.getByText('Нет заблокированных пользователей').waitFor();
    assert.deepEqual((await apiAs(page, 'GET', '/blocks')).blocks, []);
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

describe('security', () => {
  it('two-factor on with a shake on a wrong code, a PIN set and changed, and the forgotten-PIN flow', async () => {
    const me = await seedUser({ chats: [{ type: 'direct', members: ['$me', 'alice'], messages: [{ from: 'alice', text: 'Секрет' }], archived_by: ['$me'] }] });
    const { page, context, errors } = await phoneSignIn(me, { theme: 'dark' });
    await openSettings(page);
    await page.getByRole('button', { name: 'Приватность' }).click();
    await page.getByRole('button', { name: '2FA и архив' }).click();
    await page.getByText('Выключена').waitFor();
    await shot(page, 'settings-security-dark');

    await page.getByRole('button', { name: 'Включить', exact: true }).click();
    await page.getByText('Добавьте этот ключ').waitFor();
    await shot(page, 'settings-totp-key-dark');
    await page.getByRole('button', { name: 'Продолжить' }).click();
    const { code } = await stack.server.control(`totp?username=${me}`);
    const wrong = code === '000000' ? '111111' : '000000';
    await page.keyboard.type(wrong);
    await page.getByText('Неверный код').waitFor();
    await animationsSettled(page);
    await page.keyboard.type((await stack.server.control(`totp?username=${me}`)).code);
    await page.getByText('2FA включена').waitFor();
    await page.getByText('Включена · нужна для pellun и новых устройств').waitFor();

    const typePin = async (pin) => {
      await page.keyboard.type(pin);
    };
    await page.getByRole('button', { name: 'Установить пароль' }).click();
    await typePin('1234');
    await page.getByText('Повторите пароль').waitFor();
    await typePin('4321');
    await page.getByText('Пароли не совпадают').waitFor();
    await page.getByText('Придумайте пароль').waitFor();
    await typePin('1234');
    await typePin('1234');
    await page.getByText('Пароль архива установлен', { exact: true }).waitFor();
    let archives = (await apiAs(page, 'GET', '/settings')).extra.archives;
    assert.equal(archives.enabled, true);
    assert.match(archives.password_hash, /^pbkdf2-sha256\$210000\$/);

    await page.getByRole('button', { name: 'Сменить' }).click();
    await page.getByText('Введите текущий пароль').waitFor();
    await typePin('9999');
    await page.getByText('Неверный пароль').waitFor();
    await animationsSettled(page);
    await typePin('1234');
    await page.getByText('Придумайте пароль').waitFor();
    await shot(page, 'settings-pin-change-dark');
    await page.getByRole('dialog', { name: 'Смена пароля' }).getByRole('button', { name: 'Закрыть' }).click();
    await page.getByText('Придумайте пароль').waitFor({ state: 'detached' });

    await page.getByRole('switch', { name: 'Включить архивы' }).click();
    await page.getByText('Чтобы отключить архив').waitFor();
    await page.getByRole('button', { name: 'Забыл пароль' }).click();
    await page.getByText(/В архиве 1 чат\./).waitFor();
    await shot(page, 'settings-forgot-pin-dark');
    await page.getByRole('button', { name: 'Удалить и отключить' }).click();
    await page.getByText('Архив отключен, чаты удалены').waitFor();
    archives = (await apiAs(page, 'GET', '/settings')).extra.archives;
    assert.equal(archives.enabled, false);
    assert.equal(archives.password_hash, '');
    assert.equal((await apiAs(page, 'GET', '/chats')).chats.length, 0, 'the archived chat is hidden');
    assert.deepEqual(unexpected(errors, [400]), [], 'only the wrong code is refused');
    await context.close();
  });
});

describe('storage and deletion', () => {
  it('shows and clears local storage, and deletion needs DELETE', async () => {
    const me = await seedUser();
    const { page, context, errors } = await phoneSignIn(me);
    await openSettings(page);
    await page.getByRole('button', { name: 'Хранилище' }).click();
    await page.getByText(/\d+(\.\d+)? (Б|КБ)/).first().waitFor();
    await shot(page, 'settings-storage-light');
    await page.getByRole('button', { name: 'Очистить хранилище' }).click();
    await page.getByRole('dialog', { name: 'Очистить хранилище' }).getByRole('button', { name: 'Удалить' }).click();
    await page.getByText('Хранилище очищено').waitFor();
    await page.getByRole('button', { name: 'Назад' }).click();

    await page.getByRole('button', { name: 'Удалить аккаунт' }).click();
    await page.getByText('Вы потеряете все эти чаты:').waitFor();
    await shot(page, 'settings-delete-light');
    await page.getByRole('button', { name: 'Продолжить' }).click();
    const field = page.getByPlaceholder('DELETE');
    await field.fill('DELET');
    await page.getByRole('button', { name: 'Удалить аккаунт' }).last().click();
    await page.getByText('Введите DELETE для подтверждения удаления').waitFor();
    await field.fill(' delete ');
    await page.getByRole('button', { name: 'Удалить аккаунт' }).last().click();
    await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).waitFor();

    await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
    await page.getByRole('textbox', { name: 'username' }).fill(me);
    await page.getByRole('textbox', { name: 'Пароль' }).fill(PASSWORD);
    await page.getByRole('button', { name: 'Войти', exact: true }).click();
    await page.getByText('Неверный username или пароль').waitFor();
    assert.deepEqual(unexpected(errors, [401]), []);
    await context.close();
  });
});

describe('every page in both themes', () => {
  it('draws each settings page and banner in light and dark', async () => {
    for (const theme of ['light', 'dark']) {
      const me = await seedUser();
      const { page, context, errors } = await phoneSignIn(me, { theme, inviteBanner: true });
      await page.getByRole('region', { name: 'Пригласите друга' }).waitFor();
      await shot(page, `settings-banner-invite-${theme}`);
      await page.getByRole('region', { name: 'Пригласите друга' }).getByRole('button', { name: 'Закрыть' }).click();
      await openSettings(page);
      const home = page.locator('[data-settings-page="Настройки"]');
      const visit = async (row, name, sub) => {
        await home.getByRole('button', { name: row }).click();
        if (sub) await page.getByRole('button', { name: sub }).click();
        await page.locator(`[data-settings-page="${name}"]`).waitFor();
        await shot(page, `settings-page-${name}-${theme}`);
        for (let i = sub ? 2 : 1; i > 0; i -= 1) await page.getByRole('button', { name: 'Назад' }).last().click();
        await home.waitFor();
      };
      await visit('Интерфейс', 'Интерфейс');
      await visit('Приватность', 'Приватность');
      await visit('Приватность', 'Профиль', 'Город и день рождения');
      await visit('Приватность', 'Заблокированные', 'Заблокированные пользователи');
      await visit('Приватность', 'Безопасность', '2FA и архив');
      await visit('Звонки', 'Звонки');
      await visit('Хранилище', 'Хранилище');
      await visit('Удалить аккаунт', 'Удалить аккаунт');
      await home.getByRole('button', { name: 'Выйти из аккаунта' }).click();
      await page.getByRole('dialog', { name: 'Выйти из аккаунта' }).waitFor();
      await shot(page, `settings-sign-out-${theme}`);
      assert.deepEqual(unexpected(errors, []), []);
      await context.close();

      const guest = await seedUser({ guest: true });
      const second = await phoneSignIn(guest, { theme });
      await second.page.getByRole('region', { name: 'Закрепите TARNIVElkos' }).waitFor();
      await shot(second.page, `settings-banner-install-${theme}`);
      await second.context.close();
    }
  });
});
