// The message menu, pins, bots and polls in web mode, against the fake server's demo data.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack } from './harness.js';
import { findChatId, openChatByAddress, restAs, shotBothThemes, signedInPage } from './chatSession.js';

let demo;
let groupId;
let botChatId;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  groupId = await findChatId(demo, (s) => s.chat.type === 'group');
  botChatId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'demo_bot');
});

const bubbleWith = (page, text) => page.locator('.message-anchor').filter({ hasText: text }).locator('.bubble').first();

describe('message menu and pins', () => {
  it('toggles a heart, refuses a sixth pin and walks the pinned bar', async () => {
    const texts = ['Пин A', 'Пин B', 'Пин C', 'Пин D', 'Пин E', 'Пин F'];
    for (const text of texts) await demo.call('POST', `/chats/${groupId}/messages`, { text, reply_to_id: null });
    const { page } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);

    const menu = page.getByRole('menu');
    await bubbleWith(page, 'Пин A').click({ button: 'right' });
    await menu.waitFor();
    await shotBothThemes(page, 'message-menu');
    await menu.getByRole('button', { name: 'Реакция ❤️' }).click();
    const badge = bubbleWith(page, 'Пин A').getByRole('button', { name: 'Убрать реакцию ❤️' });
    await badge.waitFor();
    await bubbleWith(page, 'Пин A').click({ button: 'right' });
    await menu.getByRole('button', { name: 'Убрать реакцию ❤️' }).click();
    await badge.waitFor({ state: 'detached' });

    // A slow pin's answer closes its own menu only: one opened meanwhile for another message stays.
    await stack.server.control('delay', { ms: 3000, path: `/chats/${groupId}/pinned-messages`, method: 'POST', count: 1 });
    const bar = page.getByRole('button', { name: 'Закреплённые сообщения' });
    await bubbleWith(page, texts[0]).click({ button: 'right' });
    await menu.getByRole('menuitem', { name: 'Закрепить' }).click();
    await page.getByRole('button', { name: 'Закрыть меню' }).click({ position: { x: 4, y: 4 } });
    await menu.waitFor({ state: 'detached' });
    await bubbleWith(page, texts[1]).click({ button: 'right' });
    await bar.waitFor();
    assert.equal(await menu.isVisible(), true, "the other message's menu stays open");
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    for (const text of texts.slice(1)) {
      await bubbleWith(page, text).click({ button: 'right' });
      await menu.getByRole('menuitem', { name: 'Закрепить' }).click();
      await menu.waitFor({ state: 'detached' });
    }
    await page.getByText('Можно закрепить не больше 5 сообщений').waitFor();
    await bar.getByText('5/5').waitFor();
    await shotBothThemes(page, 'pinned-bar');
    const seen = [];
    for (let i = 0; i < 6; i += 1) {
      seen.push((await bar.textContent()).replace(/\s+/g, ' ').trim());
      await bar.click();
    }
    assert.deepEqual(seen.slice(1, 5), ['Пин A 1/5', 'Пин B 2/5', 'Пин C 3/5', 'Пин D 4/5']);
    await page.context().close();
  });
});

describe('bots and polls', () => {
  it('starts the demo bot, answers an inline button once and opens no script', async () => {
    const { page } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, botChatId);
    await page.locator('.bot-start-bar').getByRole('button', { name: 'Старт' }).waitFor();
    assert.equal(await page.locator('.composer textarea').count(), 0);

    const buttons = page.getByRole('group', { name: 'Inline-кнопки под сообщением бота' });
    await shotBothThemes(page, 'bot-inline-keyboard');
    let popups = 0;
    page.context().on('page', () => (popups += 1));
    await buttons.getByRole('button', { name: 'Скрипт' }).click();
    await buttons.getByRole('button', { name: 'Привет' }).dblclick();
    await page.locator('.message-anchor').filter({ hasText: 'Нажата кнопка: hello' }).first().waitFor();
    const messages = (await demo.call('GET', `/chats/${botChatId}/messages?limit=50`)).messages;
    assert.equal(messages.filter((m) => m.text === 'Нажата кнопка: hello').length, 1);
    assert.equal(popups, 0);

    await stack.server.control('bot-keyboard', {
      chat_id: botChatId,
      keyboard: [0, 1, 2].map((r) => [1, 2, 3].map((c) => ({ text: `K${r}${c}` }))),
    });
    await page.locator('.bot-start-bar').getByRole('button', { name: 'Старт' }).click();
    await page.locator('.composer textarea').waitFor();
    const keyboard = page.getByRole('region', { name: 'Клавиатура бота — кнопки внизу чата' });
    await keyboard.getByRole('button', { name: 'K01' }).waitFor();
    assert.equal(await keyboard.locator('.key').count(), 6);
    await shotBothThemes(page, 'bot-reply-keyboard');

    // Hidden by the user, the keyboard comes back when the bot sends a new one.
    await keyboard.getByRole('button', { name: 'Скрыть клавиатуру бота' }).click();
    await keyboard.waitFor({ state: 'detached' });
    await stack.server.control('bot-keyboard', { chat_id: botChatId, keyboard: [[{ text: 'Новая' }]] });
    await keyboard.getByRole('button', { name: 'Новая' }).waitFor();
    await page.context().close();
  });

  it('blocks repeated answers in the creator and creates a poll', async () => {
    const { page } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    await page.getByRole('button', { name: 'Создать опрос' }).click();
    const dialog = page.getByRole('dialog', { name: 'Новый опрос' });
    await dialog.getByRole('textbox', { name: 'Вопрос опроса' }).fill('Обедаем?');
    await dialog.getByRole('textbox', { name: 'Вариант ответа 1' }).fill('Да');
    await dialog.getByRole('textbox', { name: 'Вариант ответа 2' }).fill('  да ');
    await dialog.getByText('Варианты ответа не должны повторяться').waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Создать' }).isDisabled(), true);
    await shotBothThemes(page, 'poll-creator');
    await dialog.getByRole('textbox', { name: 'Вариант ответа 2' }).fill('Нет');
    await dialog.getByRole('button', { name: 'Создать' }).click();
    await dialog.waitFor({ state: 'detached' });
    const poll = page.locator('.poll').filter({ hasText: 'Обедаем?' });
    await poll.getByRole('button', { name: /Да/ }).click();
    await poll.getByText('100%').waitFor();
    await shotBothThemes(page, 'poll');
    await page.context().close();
  });

  it('schedules a text by holding the send button and sliding into "30м"', async () => {
    const { page } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    await page.locator('.composer textarea').fill('Напомню через полчаса');
    const send = page.getByRole('button', { name: 'Отправить' });
    const box = await send.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    const item = page.locator('[data-schedule-idx="1"]');
    await item.waitFor();
    await shotBothThemes(page, 'send-later');
    const target = await item.boundingBox();
    for (let step = 1; step <= 5; step += 1) {
      await page.mouse.move(target.x + target.width / 2, box.y + ((target.y + target.height / 2 - box.y) * step) / 5);
    }
    await page.mouse.up();
    await page.getByText(/^Отправка \d/).waitFor();
    assert.equal(await page.locator('.composer textarea').inputValue(), '');
    const texts = async () => (await demo.call('GET', `/chats/${groupId}/messages?limit=200`)).messages.map((m) => m.text);
    assert.equal((await texts()).includes('Напомню через полчаса'), false);
    const [scheduled] = (await demo.call('GET', `/chats/${groupId}/messages/scheduled`)).messages;
    const minutes = (Date.parse(scheduled.send_at) - Date.now()) / 60000;
    assert.ok(minutes > 28 && minutes <= 30, `scheduled ${minutes} minutes ahead`);
    await stack.server.control('scheduled/send-now', { chat_id: groupId });
    await page.locator('.message-anchor').filter({ hasText: 'Напомню через полчаса' }).waitFor();
    await page.context().close();
  });
});
