// Creating and administering a group in web mode against the fake server, and the desktop context menu.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, settledShot, signInAs } from './harness.js';
import { chatRow, paintTheme, seedAccount } from './chatSession.js';

const stack = fileStack();


describe('chat administration', () => {
  it('desktop: a right click opens the menu inside the window and files the chat into a folder', async () => {
    const acc = await seedAccount(stack, 'rada', [['semen', 'Семён']], (me) => [
      { type: 'group', title: 'Кружок', members: [me, 'semen'], messages: [{ from: 'semen', text: 'Привет' }] },
    ]);
    const settings = (await acc.as('GET', '/settings')).body;
    await acc.as('PUT', '/settings', { extra: { ...settings.extra, chat_folders: [{ id: 'f1', name: 'Учёба', kind: 'custom', chat_ids: [] }] } });
    const { page, context, errors } = await signInAs(stack, 'rada');
    const row = chatRow(page, 'Кружок');
    await row.waitFor();
    await row.getByRole('button').click({ button: 'right', position: { x: 20, y: 20 } });
    const menu = page.getByRole('menu', { name: 'Действия с чатом' });
    await menu.waitFor();
    const box = await menu.boundingBox();
    const view = page.viewportSize();
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width && box.y + box.height <= view.height);
    await settledShot(page, 'chatlist-context-menu-light');
    await paintTheme(page, 'dark');
    await settledShot(page, 'chatlist-context-menu-dark');
    await paintTheme(page, 'light');
    await menu.getByRole('menuitem', { name: 'В папку' }).click();
    await page.getByRole('button', { name: 'Учёба' }).click();
    await page.getByText('Добавлено в «Учёба»').waitFor();
    const saved = (await acc.as('GET', '/settings')).body.extra.chat_folders[0].chat_ids;
    assert.deepEqual(saved, [acc.chatId('Кружок')]);
    assert.equal(await page.locator('.swipe-panel').count(), 0, 'no swipe action on desktop');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('creates a group with a contact and a username, and opens it', async () => {
    const acc = await seedAccount(stack, 'vika', [['zoya', 'Зоя']], () => []);
    await acc.as('POST', '/contacts', { username: 'zoya' });
    const { page, context, errors } = await signInAs(stack, 'vika');
    await page.getByRole('button', { name: 'Создать' }).click();
    await page.getByRole('menuitem', { name: 'Создать группу' }).click();
    const dialog = page.getByRole('dialog', { name: 'Новая группа' });
    // A refusal from inside the dialog shows over it, not under it.
    await dialog.getByRole('button', { name: 'Создать группу' }).click();
    const toast = page.getByText('Введите название группы');
    await toast.waitFor();
    const onTop = await toast.evaluate((el) => {
      // The toasts let clicks through; to ask what lies on top they must take the pointer for a moment.
      const host = el.closest('.toasts') ?? el;
      for (const node of [host, ...host.querySelectorAll('*')]) node.style.pointerEvents = 'auto';
      const box = el.getBoundingClientRect();
      return el.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
    });
    assert.ok(onTop, 'the toast is not covered by the dialog');
    await dialog.getByRole('textbox', { name: 'Название группы' }).fill('Хор');
    await dialog.getByRole('textbox', { name: 'Username' }).fill('vika_choir');
    await dialog.getByRole('button', { name: /Зоя/ }).click();
    await dialog.getByText('Участники (1)').waitFor();
    await settledShot(page, 'chatadmin-new-group-light');
    await paintTheme(page, 'dark');
    await settledShot(page, 'chatadmin-new-group-dark');
    await paintTheme(page, 'light');
    await dialog.getByRole('button', { name: 'Создать группу' }).click();
    await dialog.waitFor({ state: 'detached' });
    await chatRow(page, 'Хор').waitFor();
    const chatId = (await acc.as('GET', '/chats')).body.chats.find((s) => s.chat.title === 'Хор').chat.id;
    const members = (await acc.as('GET', `/chats/${chatId}/members`)).body.members;
    assert.equal(members.length, 2);

    // The create menu opens over the invite card that sits above the list's bottom row.
    await page.getByRole('region', { name: 'Пригласите друга' }).waitFor();
    await page.getByRole('button', { name: 'Создать', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Создать канал' }).click();
    const channel = page.getByRole('dialog', { name: 'Новый канал' });
    await channel.getByRole('textbox', { name: 'Название канала' }).fill('Новости хора');
    await settledShot(page, 'chatadmin-new-channel-light');
    await paintTheme(page, 'dark');
    await settledShot(page, 'chatadmin-new-channel-dark');
    await paintTheme(page, 'light');
    await channel.getByRole('button', { name: 'Закрыть' }).first().click();
    await channel.waitFor({ state: 'detached' });

    assert.deepEqual(errors, []);
    await context.close();
  });
});
