// What opens over a chat in the desktop layout: Escape closes it one layer at a time, a click outside a menu only
// closes the menu, a message coming in leaves the message menu open, the delete confirmation is as large as its
// content, and a quote in an own bubble reads in the bubble's text colour.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, settledShot, unexpected } from './harness.js';
import { findChatId, openChatByAddress, paintTheme, restAs, shotBothThemes, signedInPage } from './chatSession.js';

let demo;
let alice;
let aliceChat;
let groupId;
let mediaChat;
const stack = fileStack(async () => {
  mediaChat = (await stack.server.control('seed', { preset: 'media' })).chat_id;
  demo = await restAs(stack, 'demo', 'demo12345');
  alice = await restAs(stack, 'alice', 'alice12345');
  aliceChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
  groupId = await findChatId(demo, (s) => s.chat.type === 'group' && s.chat.title === 'Команда проекта');
  const question = await alice.call('POST', `/chats/${aliceChat}/messages`, { text: 'Когда созвон?', reply_to_id: null });
  await demo.call('POST', `/chats/${aliceChat}/messages`, { text: 'В пять, после обеда', reply_to_id: question.id });
  await demo.call('POST', `/chats/${aliceChat}/messages`, { text: 'Лишнее сообщение', reply_to_id: null });
  // A folder of the user's own, for its tab's popover.
  const settings = await demo.call('GET', '/settings');
  await demo.call('PUT', '/settings', { extra: { ...settings.extra, chat_folders: [{ id: 'f1', name: 'Учёба', kind: 'custom', chat_ids: [] }] } });
});

const bubble = (page, text) => page.locator('.message-anchor', { hasText: text }).locator('.bubble');
const listRow = (page, text) => page.getByRole('list', { name: 'Чаты' }).getByRole('listitem').filter({ hasText: text });
const messageMenu = (page) => page.getByRole('menuitem', { name: 'Удалить у себя' });

describe('layers over a chat', () => {
  it('Escape closes the message menu, then the search; the header menu, the profile panels and the chat list menu', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, aliceChat);

    // The message menu opened over the in-chat search goes first, then the search.
    await page.getByRole('button', { name: 'Поиск' }).click();
    await page.getByRole('searchbox', { name: 'Поиск по сообщениям' }).fill('созвон');
    await bubble(page, 'Когда созвон?').click({ button: 'right', position: { x: 8, y: 8 } });
    await messageMenu(page).waitFor();
    await page.keyboard.press('Escape');
    await messageMenu(page).waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('searchbox', { name: 'Поиск по сообщениям' }).isVisible(), true, 'the search stays open');
    await page.keyboard.press('Escape');
    await page.getByRole('searchbox', { name: 'Поиск по сообщениям' }).waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Поиск' }).waitFor();

    // The header menu of a direct chat.
    await page.getByRole('button', { name: 'Меню' }).click();
    const chatMenu = page.getByRole('menu', { name: 'Действия чата' });
    await chatMenu.waitFor();
    await page.keyboard.press('Escape');
    await chatMenu.waitFor({ state: 'detached' });

    // The profile panel of the peer, beside the chat.
    await page.locator('button.havatar').click();
    const peerPanel = page.getByRole('region', { name: 'Профиль' });
    await peerPanel.waitFor();
    await page.keyboard.press('Escape');
    await peerPanel.waitFor({ state: 'detached' });
    assert.equal(await page.locator(`.screen[data-chat-id="${aliceChat}"]`).count(), 1, 'the chat stays open');

    // The chat list's context menu.
    const rows = page.getByRole('list', { name: 'Чаты' }).getByRole('listitem');
    await rows.filter({ hasText: 'Команда проекта' }).getByRole('button').click({ button: 'right' });
    const listMenu = page.getByRole('menu', { name: 'Действия с чатом' });
    await listMenu.waitFor();
    await page.keyboard.press('Escape');
    await listMenu.waitFor({ state: 'detached' });

    // The profile panel of a group, even after a click inside it has taken the focus off its buttons.
    await openChatByAddress(stack, page, groupId);
    await page.getByRole('button', { name: 'Меню' }).click();
    const panel = page.getByTestId('chat-profile-panel');
    await panel.waitFor();
    await panel.getByText('Команда проекта').first().click();
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    assert.equal(await page.locator(`.screen[data-chat-id="${groupId}"]`).count(), 1, 'the chat stays open');
    assert.deepEqual(unexpected(errors, []), []);
  });

  // Each row: what opens the layer, the layer, and what must stay open under it once Escape has closed it.
  const LAYERS = [
    ['the create menu', (page) => page.getByRole('button', { name: 'Создать', exact: true }).click(), (page) => page.getByRole('menuitem', { name: 'Создать группу' })],
    [
      'the chat list menu\'s "Дополнительно"',
      async (page) => {
        await listRow(page, 'Команда проекта').getByRole('button').click({ button: 'right' });
        await page.getByRole('menuitem', { name: 'Ещё' }).click();
      },
      (page) => page.getByRole('menu', { name: 'Дополнительно' }),
    ],
    ['a folder tab\'s popover', (page) => page.getByRole('tab', { name: 'Учёба' }).click({ button: 'right' }), (page) => page.getByRole('dialog', { name: 'Настройки папки' })],
    ['the sticker panel', (page) => page.getByRole('button', { name: 'Стикеры' }).click(), (page) => page.getByRole('tablist', { name: 'Панель вложений' })],
    [
      'the sticker packs over the sticker panel',
      async (page) => {
        await page.getByRole('button', { name: 'Стикеры' }).click();
        await page.getByRole('button', { name: 'Настройки стикеров' }).click();
      },
      (page) => page.getByRole('dialog', { name: 'Стикерпаки' }),
      (page) => page.getByRole('tablist', { name: 'Панель вложений' }),
    ],
    ['the attachment menu', (page) => page.getByRole('button', { name: 'Вложение' }).click(), (page) => page.getByRole('dialog', { name: 'Вложения' })],
    ['the poll dialog', (page) => page.getByRole('button', { name: 'Создать опрос' }).click(), (page) => page.getByRole('dialog', { name: 'Новый опрос' })],
    [
      "the music player's volume",
      async (page) => {
        await openChatByAddress(stack, page, mediaChat);
        await page.getByRole('group', { name: 'Аудиофайл' }).first().getByRole('button', { name: 'Воспроизвести' }).click();
        await page.getByRole('button', { name: 'Громкость' }).first().click();
      },
      (page) => page.getByRole('group', { name: 'Громкость' }),
    ],
  ];

  it('Escape closes each menu and panel of the chat list and the composer, the one opened last first', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    for (const [name, open, layer, below] of LAYERS) {
      await open(page);
      await layer(page).waitFor();
      await page.keyboard.press('Escape');
      await layer(page).waitFor({ state: 'detached', timeout: 3000 }).catch(() => assert.fail(`${name} stays open after Escape`));
      if (!below) continue;
      assert.equal(await below(page).isVisible(), true, `${name}: the layer under it stays`);
      await page.keyboard.press('Escape');
      await below(page).waitFor({ state: 'detached', timeout: 3000 });
    }
    assert.equal(await page.locator(`.screen[data-chat-id="${mediaChat}"]`).count(), 1, 'the chat stays open');
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('a click outside a menu closes only the menu: the row or bubble under it is not reached', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, aliceChat);
    const rows = page.getByRole('list', { name: 'Чаты' }).getByRole('listitem');

    await rows.filter({ hasText: 'Команда проекта' }).getByRole('button').click({ button: 'right' });
    const listMenu = page.getByRole('menu', { name: 'Действия с чатом' });
    await listMenu.waitFor();
    // The saved chat's row stays above the menu, which opens below the pointer.
    const other = await rows.filter({ hasText: 'Избранное' }).boundingBox();
    await page.mouse.click(other.x + other.width / 2, other.y + other.height / 2);
    await listMenu.waitFor({ state: 'detached' });
    assert.equal(await page.locator(`.screen[data-chat-id="${aliceChat}"]`).count(), 1, 'the open chat stays');

    await bubble(page, 'Лишнее сообщение').click({ button: 'right', position: { x: 8, y: 8 } });
    await messageMenu(page).waitFor();
    const below = await page.getByRole('button', { name: 'Поиск' }).boundingBox();
    await page.mouse.click(below.x + below.width / 2, below.y + below.height / 2);
    await messageMenu(page).waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('searchbox', { name: 'Поиск по сообщениям' }).count(), 0, 'the search did not open');
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('a message that comes in while the message menu is open leaves the menu open, and its item acts', async () => {
    // A chat longer than its window, so the list scrolls to follow what comes in.
    for (let i = 1; i <= 30; i += 1) await alice.call('POST', `/chats/${groupId}/messages`, { text: `Строка ${i}`, reply_to_id: null });
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    await bubble(page, 'Строка 30').click({ button: 'right', position: { x: 8, y: 8 } });
    await messageMenu(page).waitFor();
    await alice.call('POST', `/chats/${groupId}/messages`, { text: 'Пришло под меню', reply_to_id: null });
    await page.locator('.message-anchor', { hasText: 'Пришло под меню' }).waitFor();
    await page.getByRole('menuitem', { name: 'Ответить' }).click({ timeout: 3000 });
    await page.getByRole('button', { name: 'Отменить ответ' }).waitFor();
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('the delete confirmation fits its text and buttons inside the dialog padding', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, aliceChat);
    await bubble(page, 'Лишнее сообщение').click({ button: 'right', position: { x: 8, y: 8 } });
    await page.getByRole('menuitem', { name: 'Удалить у всех' }).click();
    const dialog = page.getByRole('dialog', { name: 'Удаление сообщения' });
    await dialog.waitFor();
    const box = await dialog.boundingBox();
    const text = await dialog.getByText('Сообщение будет удалено у всех.').boundingBox();
    const remove = await dialog.getByRole('button', { name: 'Удалить' }).boundingBox();
    const cancel = await dialog.getByRole('button', { name: 'Отмена' }).boundingBox();
    assert.ok(box.height < 220, `the dialog is ${box.height} px tall`);
    assert.ok(remove.y + remove.height <= box.y + box.height - 12, 'space under the buttons');
    assert.ok(text.x - box.x >= 12, `the text stands ${text.x - box.x} px from the left edge`);
    assert.ok(box.x + box.width - (remove.x + remove.width) >= 12, 'the button keeps off the right edge');
    assert.ok(cancel.x - box.x >= 12, 'the other button keeps off the left edge');
    await shotBothThemes(page, 'delete-message-confirm');
    await dialog.getByRole('button', { name: 'Отмена' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(unexpected(errors, []), []);
  });

  it("a quote in an own bubble takes the bubble's text colour (the demo's message colour is the accent's green)", async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, aliceChat);
    const reply = bubble(page, 'В пять, после обеда');
    await reply.getByRole('button', { name: /Когда созвон\?/ }).waitFor();
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      const colours = await reply.evaluate((el) => ({
        bubble: getComputedStyle(el).color,
        author: getComputedStyle(el.querySelector('.quote-author')).color,
        bar: getComputedStyle(el.querySelector('.quote')).borderLeftColor,
      }));
      assert.equal(colours.author, colours.bubble, `${theme}: the quoted author's name`);
      assert.equal(colours.bar, colours.bubble, `${theme}: the quote's bar`);
      await settledShot(page, `own-reply-quote-${theme}`);
    }
    assert.deepEqual(unexpected(errors, []), []);
  });
});
