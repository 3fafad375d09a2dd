// Forwarding from the message menu in web mode: several targets with a caption and the sender hidden,
// and an author who forbids forwarding their messages.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack } from './harness.js';
import { findChatId, openChatByAddress, restAs, shotBothThemes, signedInPage } from './chatSession.js';

let demo;
let alice;
let bob;
let groupId;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  alice = await restAs(stack, 'alice', 'alice12345');
  bob = await restAs(stack, 'bob', 'bob12345');
  groupId = await findChatId(demo, (s) => s.chat.type === 'group');
});

const bubbleWith = (page, text) => page.locator('.message-anchor').filter({ hasText: text }).locator('.bubble').first();
const lastMessages = async (rest, chatId) => (await rest.call('GET', `/chats/${chatId}/messages?limit=20`)).messages;

async function openForward(page, text) {
  await bubbleWith(page, text).click({ button: 'right' });
  await page.getByRole('menu').getByRole('menuitem', { name: 'Переслать' }).click();
  const dialog = page.getByRole('dialog', { name: 'Переслать' });
  await dialog.waitFor();
  return dialog;
}

describe('forwarding', () => {
  it('forwards to three chats with a caption and the sender hidden', async () => {
    const aliceChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
    const bobChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'bob');
    const savedChat = await findChatId(demo, (s) => s.chat.type === 'saved');
    await demo.call('POST', `/chats/${groupId}/messages`, { text: 'План на пятницу', reply_to_id: null });
    const { page } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);

    const dialog = await openForward(page, 'План на пятницу');
    for (const name of ['Алиса Смирнова', 'Борис Иванов', 'Избранное']) {
      await dialog.getByRole('option').filter({ hasText: name }).getByRole('button').nth(1).click();
    }
    await dialog.getByText('Выбрано: 3').waitFor();
    await dialog.getByRole('textbox', { name: 'Подпись' }).fill('  Смотрите  ');
    await dialog.getByRole('button', { name: 'Параметры' }).click();
    await dialog.getByRole('switch', { name: 'Скрыть отправителя' }).click();
    await shotBothThemes(page, 'forward-dialog');
    await dialog.getByRole('button', { name: 'Отправить (3)' }).click();
    await page.getByText('Переслано в 3 чата').waitFor();
    await dialog.waitFor({ state: 'detached' });

    const received = [
      (await lastMessages(alice, aliceChat)).find((m) => m.forwarded_from_id),
      (await lastMessages(bob, bobChat)).find((m) => m.forwarded_from_id),
      (await lastMessages(demo, savedChat)).find((m) => m.forwarded_from_id),
    ];
    for (const copy of received) {
      assert.ok(copy, 'every target holds the forwarded copy');
      assert.match(copy.text, /План на пятницу/);
      assert.equal(copy.forward_hide_sender, true);
      assert.equal(copy.forward_origin_username, null);
    }
    const captions = (await lastMessages(alice, aliceChat)).filter((m) => m.text === 'Смотрите');
    assert.equal(captions.length, 1, 'the caption arrives once, trimmed');
    await page.context().close();
  });

  it('names the author’s ban and sends nothing', async () => {
    await alice.call('PUT', '/settings', { extra: { allow_forwarding: false } });
    await alice.call('POST', `/chats/${groupId}/messages`, { text: 'Только для своих', reply_to_id: null });
    const bobChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'bob');
    const before = (await lastMessages(bob, bobChat)).length;
    const { page } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);

    const dialog = await openForward(page, 'Только для своих');
    await dialog.getByRole('option').filter({ hasText: 'Борис Иванов' }).getByRole('button').nth(1).click();
    await dialog.getByRole('button', { name: 'Отправить', exact: true }).click();
    await page.getByText('Автор запретил пересылку своих сообщений').waitFor();
    assert.equal((await lastMessages(bob, bobChat)).length, before);
    // The refused choice stays on screen; backing out sends nothing, and a reopened dialog starts afresh.
    assert.equal(await dialog.getByRole('option', { selected: true }).count(), 1);
    await dialog.getByRole('searchbox', { name: 'Поиск чатов' }).press('Escape');
    await dialog.waitFor({ state: 'detached' });
    const again = await openForward(page, 'Только для своих');
    assert.equal(await again.getByRole('option', { selected: true }).count(), 0);
    await again.getByText('Удерживайте слева, чтобы выбрать несколько чатов').waitFor();
    await page.context().close();
  });
});
