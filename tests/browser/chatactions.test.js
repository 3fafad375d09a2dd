// Acting on chats from the list in web mode against the fake server: selection, delete, partial failure, archive lock.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, fileStack, responseHandled, settledShot, signInAs, waitUntil } from './harness.js';
import { chatRow, paintTheme, seedAccount } from './chatSession.js';

const stack = fileStack();


describe('chat list actions', () => {
  it('narrow: a long press selects; a failure on the second of three keeps it and the third; groups are left, a direct chat hidden', async () => {
    const acc = await seedAccount(stack, 'gleb', [['ira', 'Ира'], ['kim', 'Ким']], (me) => [
      { type: 'group', title: 'Альфа', members: [me, 'ira'], messages: [{ from: 'ira', text: 'Раз' }] },
      { type: 'direct', members: [me, 'ira'], messages: [{ from: 'ira', text: 'Привет' }] },
      { type: 'group', title: 'Бета', members: [me, 'kim'], messages: [{ from: 'kim', text: 'Два' }] },
      { type: 'group', title: 'Гамма', members: [me, 'kim'], messages: [{ from: 'kim', text: 'Три' }] },
    ]);
    const { page, context, errors } = await signInAs(stack, 'gleb', { device: ANDROID_PHONE });
    for (const title of ['Альфа', 'Ира', 'Бета', 'Гамма']) await chatRow(page, title).waitFor();
    const bar = page.getByRole('toolbar', { name: 'Выбранные чаты' });

    await chatRow(page, 'Бета').getByRole('button').dispatchEvent('contextmenu');
    await bar.waitFor();
    await chatRow(page, 'Альфа').getByRole('button').click();
    await chatRow(page, 'Гамма').getByRole('button').click();
    await bar.getByText('3', { exact: true }).waitFor();
    await settledShot(page, 'chatlist-selection-bar-light');
    await paintTheme(page, 'dark');
    await settledShot(page, 'chatlist-selection-bar-dark');
    await paintTheme(page, 'light');

    await stack.server.control('fail', { status: 403, skip: 1, path: '/chats/*', method: 'POST', body: { code: 'forbidden', message: 'forbidden' } });
    await bar.getByRole('button', { name: 'Удалить' }).click();
    const sheet = page.getByRole('dialog', { name: 'Удалить чат' });
    await sheet.getByRole('button', { name: 'Удалить', exact: true }).click();
    await bar.getByText('2', { exact: true }).waitFor();
    const rowCount = () => page.getByRole('list', { name: 'Чаты' }).getByRole('button').count();
    await waitUntil(async () => (await rowCount()) <= 3, 'the first chat gone');
    assert.equal(await rowCount(), 3, 'the first chat is gone, the second and third stay');
    await stack.server.control('faults', undefined, 'DELETE');

    await sheet.getByRole('button', { name: 'Отмена' }).click();
    await chatRow(page, 'Ира').getByRole('button').click();
    await bar.getByText('3', { exact: true }).waitFor();
    await bar.getByRole('button', { name: 'Удалить' }).click();
    await sheet.getByRole('button', { name: 'Удалить', exact: true }).click();
    await page.getByText('Удалено у вас').waitFor();
    await bar.waitFor({ state: 'detached' });
    const listed = (await acc.as('GET', '/chats')).body.chats;
    assert.deepEqual(listed, [], 'groups left, the direct chat hidden');
    assert.deepEqual(errors.filter((e) => !e.includes('403')), []);
    await context.close();
  });

  it('narrow, with a mouse: a long press selects the row and its release keeps it selected', async () => {
    await seedAccount(stack, 'lora', [['mira', 'Мира']], (me) => [
      { type: 'group', title: 'Север', members: [me, 'mira'], messages: [{ from: 'mira', text: 'Раз' }] },
      { type: 'group', title: 'Юг', members: [me, 'mira'], messages: [{ from: 'mira', text: 'Два' }] },
    ]);
    const { page, context, errors } = await signInAs(stack, 'lora', { device: { ...ANDROID_PHONE, hasTouch: false } });
    const bar = page.getByRole('toolbar', { name: 'Выбранные чаты' });
    const row = chatRow(page, 'Север').getByRole('button');
    const box = await row.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await bar.waitFor();
    await page.mouse.up();
    await chatRow(page, 'Юг').getByRole('button').click();
    await bar.getByText('2', { exact: true }).waitFor();
    assert.equal(await page.locator(`.screen[data-chat-id]`).count(), 0, 'no chat was opened');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('narrow: archiving with the archive off turns it on first; marking as read clears the unread count', async () => {
    const acc = await seedAccount(stack, 'egor', [['fima', 'Фима']], (me) => [
      { type: 'group', title: 'Первая', members: [me, 'fima'], messages: [{ from: 'fima', text: 'Один' }] },
      { type: 'group', title: 'Вторая', members: [me, 'fima'], messages: [{ from: 'fima', text: 'Два' }] },
      { type: 'group', title: 'Третья', members: [me, 'fima'], messages: [{ from: me, text: 'Моё' }] },
    ]);
    const { page, context, errors } = await signInAs(stack, 'egor', { device: ANDROID_PHONE });
    const bar = page.getByRole('toolbar', { name: 'Выбранные чаты' });
    await chatRow(page, 'Вторая').waitFor();
    // The own last message's ticks stand out from the row (they once took the outgoing bubble's white).
    const ticks = await chatRow(page, 'Третья').locator('.ticks').evaluate((el) => {
      const rgb = (c) => c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
      const lum = (c) => rgb(c).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)).reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
      let bg = el;
      while (bg && getComputedStyle(bg).backgroundColor === 'rgba(0, 0, 0, 0)') bg = bg.parentElement;
      const [a, b] = [lum(getComputedStyle(el).color), lum(getComputedStyle(bg).backgroundColor)].sort((x, y) => y - x);
      return (a + 0.05) / (b + 0.05);
    });
    assert.ok(ticks >= 2, `ticks contrast ${ticks.toFixed(2)}`);
    await chatRow(page, 'Вторая').getByRole('button').dispatchEvent('contextmenu');
    await bar.getByRole('button', { name: 'Еще' }).click();
    await page.getByRole('menu', { name: 'Дополнительно' }).waitFor();
    await settledShot(page, 'chatlist-more-menu-light');
    await paintTheme(page, 'dark');
    await settledShot(page, 'chatlist-more-menu-dark');
    await paintTheme(page, 'light');
    await page.getByRole('menuitem', { name: 'Отметить как прочитанное' }).click();
    await page.getByText('Отмечено как прочитанное').waitFor();
    assert.equal((await acc.as('GET', '/chats')).body.chats.find((s) => s.chat.title === 'Вторая').unread_count, 0);

    // A left swipe shows the row's action under it while dragging, runs it on release ("delete" by default opens the
    // sheet with that chat selected), and the panel goes once the row has slid back.
    const swiped = chatRow(page, 'Первая');
    const button = swiped.getByRole('button');
    const at = (clientX) => ({ clientX, clientY: 30, pointerId: 1, isPrimary: true });
    await button.dispatchEvent('pointerdown', at(300));
    for (const x of [280, 250, 220, 190]) await button.dispatchEvent('pointermove', at(x));
    await swiped.locator('.swipe-panel').getByText('Удалить').waitFor();
    await button.dispatchEvent('pointerup', at(190));
    const sheet = page.getByRole('dialog', { name: 'Удалить чат' });
    await sheet.getByRole('button', { name: 'Отмена' }).click();
    await bar.getByText('1', { exact: true }).waitFor();
    await swiped.locator('.swipe-panel').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.swipe-panel').count(), 0, 'no row keeps a hidden swipe panel');

    await bar.getByRole('button', { name: 'Архив' }).click();
    await page.getByText('Перемещено в архив').waitFor();
    await page.getByRole('button', { name: 'Архив' }).getByText('1 чат', { exact: true }).waitFor();
    assert.equal(await chatRow(page, 'Первая').count(), 0);
    assert.equal((await acc.as('GET', '/settings')).body.extra.archives.enabled, true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('archive lock: a PIN in the synced settings locks the entry; a wrong PIN shakes, the right one opens', async () => {
    const acc = await seedAccount(stack, 'lida', [['oleg', 'Олег']], (me) => [
      { type: 'group', title: 'Архивная', members: [me, 'oleg'], messages: [{ from: 'oleg', text: 'Старое' }] },
      { type: 'group', title: 'Рабочая', members: [me, 'oleg'], messages: [{ from: 'oleg', text: 'Новое' }] },
    ]);
    await acc.as('PATCH', `/chats/${acc.chatId('Архивная')}/preferences`, { archived: true });
    const hash = createHash('sha256').update('2580').digest('hex');
    await acc.as('PUT', '/settings', { extra: { archives: { enabled: true, password_enabled: true, password_hash: hash, auto_lock_minutes: 5 } } });

    const { page, context, errors } = await signInAs(stack, 'lida');
    await chatRow(page, 'Рабочая').waitFor();
    const entry = page.getByRole('button', { name: 'Архив' });
    await entry.getByText('Защищен паролем').waitFor();
    assert.equal(await chatRow(page, 'Архивная').count(), 0);
    await entry.click();
    const sheet = page.getByRole('dialog', { name: 'Архив' });
    await sheet.waitFor();
    await page.keyboard.type('1111');
    await sheet.getByText('Неверный пароль').waitFor();
    await settledShot(page, 'chatlist-archive-unlock-light');
    await paintTheme(page, 'dark');
    await settledShot(page, 'chatlist-archive-unlock-dark');
    await paintTheme(page, 'light');
    await page.keyboard.type('2580');
    await chatRow(page, 'Архивная').waitFor();
    await page.getByRole('button', { name: 'Назад' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('archive lock: the opened archive closes by itself within 10 s once its 5-minute window is over', async () => {
    const acc = await seedAccount(stack, 'mila', [['petr', 'Пётр']], (me) => [
      { type: 'group', title: 'Закрытая', members: [me, 'petr'], messages: [{ from: 'petr', text: 'Тихо' }] },
      { type: 'group', title: 'Открытая', members: [me, 'petr'], messages: [{ from: 'petr', text: 'Громко' }] },
    ]);
    await acc.as('PATCH', `/chats/${acc.chatId('Закрытая')}/preferences`, { archived: true });
    const hash = createHash('sha256').update('1397').digest('hex');
    await acc.as('PUT', '/settings', { extra: { archives: { enabled: true, password_enabled: true, password_hash: hash, auto_lock_minutes: 5 } } });

    const { page, context } = await signInAs(stack, 'mila');
    await page.clock.install();
    await page.getByRole('button', { name: 'Архив' }).click();
    await page.getByRole('dialog', { name: 'Архив' }).waitFor();
    await page.keyboard.type('1397');
    await chatRow(page, 'Закрытая').waitFor();
    await page.clock.fastForward('04:30');
    // Every check the lock makes in the next 10.5 s runs, still inside the window.
    await page.clock.runFor(10_500);
    assert.equal(await chatRow(page, 'Закрытая').count(), 1, 'still open inside the window');
    await page.clock.fastForward('00:40');
    const started = Date.now();
    await chatRow(page, 'Закрытая').waitFor({ state: 'detached', timeout: 12_000 });
    assert.ok(Date.now() - started <= 10_500, 'closed within 10 s of the window’s end');
    await page.getByRole('button', { name: 'Архив' }).getByText('Защищен паролем').waitFor();
    await context.close();
  });

  it('archive lock: biometric unlock hides the entry on desktop, and archived chats stay out of search and the forward picker', async () => {
    const acc = await seedAccount(stack, 'nika', [['rita', 'Рита']], (me) => [
      { type: 'group', title: 'Тайная', members: [me, 'rita'], messages: [{ from: 'rita', text: 'Секрет' }] },
      { type: 'group', title: 'Явная', members: [me, 'rita'], messages: [{ from: 'rita', text: 'Привет всем' }] },
    ]);
    await acc.as('PATCH', `/chats/${acc.chatId('Тайная')}/preferences`, { archived: true });
    const hash = createHash('sha256').update('4321').digest('hex');
    await acc.as('PUT', '/settings', {
      extra: { archives: { enabled: true, password_enabled: true, password_hash: hash, biometric_enabled: true, auto_lock_minutes: 5 } },
    });

    const { page, context, errors } = await signInAs(stack, 'nika');
    await chatRow(page, 'Явная').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Архив' }).count(), 0, 'no archive entry');
    assert.equal(await chatRow(page, 'Тайная').count(), 0);
    // The search is over once the server's public chats for it are in.
    const publicChats = page.waitForResponse((r) => new URL(r.url()).pathname.endsWith('/chats/public-search'));
    await page.getByRole('searchbox').first().fill('Тайн');
    await responseHandled(page, publicChats);
    assert.equal(await page.getByText('Тайная').count(), 0, 'search leaves the hidden chat out');
    await page.getByRole('searchbox').first().fill('');

    await chatRow(page, 'Явная').click();
    await page.locator('.message-anchor').filter({ hasText: 'Привет всем' }).locator('.bubble').first().click({ button: 'right' });
    await page.getByRole('menu').getByRole('menuitem', { name: 'Переслать' }).click();
    const picker = page.getByRole('dialog', { name: 'Переслать' });
    await picker.getByRole('option').filter({ hasText: 'Явная' }).waitFor();
    assert.equal(await picker.getByRole('option').filter({ hasText: 'Тайная' }).count(), 0, 'the picker leaves it out too');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
