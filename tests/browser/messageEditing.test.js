// Editing, copying (and a refused copy) and deleting for everyone from the message menu, a peer's vote in a multiple-choice poll, and
// the schedule sheet with a refused save, in web mode against the fake server's demo data.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack } from './harness.js';
import { findChatId, openChatByAddress, restAs, shotBothThemes, signedInPage } from './chatSession.js';

let demo;
let alice;
let groupId;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  alice = await restAs(stack, 'alice', 'alice12345');
  groupId = await findChatId(demo, (s) => s.chat.type === 'group');
});

const anchorWith = (page, text) => page.locator('.message-anchor').filter({ hasText: text });
const messagesOf = async (rest) => (await rest.call('GET', `/chats/${groupId}/messages?limit=200`)).messages;

async function menuItem(page, text, item) {
  await anchorWith(page, text).locator('.bubble').first().click({ button: 'right' });
  await page.getByRole('menu').getByRole('menuitem', { name: item }).click();
}

describe('message actions', () => {
  it('edits, copies and deletes for everyone', async () => {
    await demo.call('POST', `/chats/${groupId}/messages`, { text: 'Черновик плана', reply_to_id: null });
    await demo.call('POST', `/chats/${groupId}/messages`, { text: 'Это удалим', reply_to_id: null });
    const { page, context } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.server.url });
    await openChatByAddress(stack, page, groupId);

    await menuItem(page, 'Черновик плана', 'Изменить');
    const field = page.locator('.composer textarea');
    assert.equal(await field.inputValue(), 'Черновик плана');
    await field.fill('Готовый план');
    await field.press('Enter');
    await anchorWith(page, 'Готовый план').waitFor();
    const edited = (await messagesOf(alice)).find((m) => m.text === 'Готовый план');
    assert.ok(edited, 'the peer reads the edited text');
    assert.equal((await messagesOf(alice)).some((m) => m.text === 'Черновик плана'), false);

    await menuItem(page, 'Готовый план', 'Копировать');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Готовый план');

    await menuItem(page, 'Это удалим', 'Удалить у всех');
    const confirm = page.getByRole('dialog', { name: 'Удаление сообщения' });
    await confirm.getByText('Сообщение будет удалено у всех.').waitFor();
    await confirm.getByRole('button', { name: 'Удалить' }).click();
    await anchorWith(page, 'Это удалим').waitFor({ state: 'detached' });
    assert.equal((await messagesOf(alice)).some((m) => m.text === 'Это удалим'), false);
    await context.close();
  });

  it('a copy the browser refuses says so in Russian and closes the menu', async () => {
    await demo.call('POST', `/chats/${groupId}/messages`, { text: 'Не скопируется', reply_to_id: null });
    const { page, context } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const refusal = "Failed to execute 'writeText' on 'Clipboard': Write permission denied.";
    await context.addInitScript((text) => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException(text, 'NotAllowedError'));
    }, refusal);
    await openChatByAddress(stack, page, groupId);
    await menuItem(page, 'Не скопируется', 'Копировать');
    await page.getByText('Не удалось скопировать').waitFor();
    await page.getByRole('menu').waitFor({ state: 'detached' });
    assert.equal(await page.getByText(refusal).count(), 0);
    await context.close();
  });

  it('shows a peer’s votes in a two-choice poll on both sides and refuses a third choice', async () => {
    const poll = await demo.call('POST', `/chats/${groupId}/polls`, {
      question: 'Что берём в поход?',
      options: ['Палатку', 'Котелок', 'Гитару'],
      max_votes_per_user: 2,
    });
    const { page, context } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    const card = page.locator('.poll').filter({ hasText: 'Что берём в поход?' });
    await card.waitFor();

    await alice.call('POST', `/messages/${poll.id}/poll/vote`, { option_ids: ['o1', 'o2'] });
    await card.getByText('50%').first().waitFor();
    assert.equal(await card.getByText('50%').count(), 2);

    await card.getByRole('button', { name: /Палатку/ }).click();
    await card.getByRole('button', { name: /Гитару/ }).click();
    await card.getByRole('button', { name: /Котелок/ }).click();
    const submit = card.getByRole('button', { name: /Голосовать/ });
    if (await submit.count()) await submit.click();
    await page.waitForFunction(() => document.querySelector('.poll')?.textContent?.includes('25%'));
    const seenByAlice = (await messagesOf(alice)).find((m) => m.id === poll.id).poll;
    const counts = Object.fromEntries(seenByAlice.options.map((o) => [o.text, o.votes ?? o.vote_count ?? o.count]));
    assert.deepEqual(counts, { Палатку: 2, Котелок: 1, Гитару: 1 });
    await shotBothThemes(page, 'poll-multiple');
    await context.close();
  });

  it('disables the options of a poll that has closed', async () => {
    await demo.call('POST', `/chats/${groupId}/polls`, { question: 'Успели проголосовать?', options: ['Да', 'Нет'], duration_seconds: 1 });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const { page, context } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    const card = page.locator('.poll').filter({ hasText: 'Успели проголосовать?' });
    await card.waitFor();
    for (const name of ['Да', 'Нет']) assert.equal(await card.getByRole('button', { name: new RegExp(name) }).isDisabled(), true);
    await context.close();
  });

  it('keeps the text when the schedule sheet’s save is refused, then schedules an hour ahead', async () => {
    const { page, context } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    const field = page.locator('.composer textarea');
    await field.fill('Созвон в пятницу');
    const send = page.getByRole('button', { name: 'Отправить' });
    const box = await send.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    const custom = page.getByRole('menuitem', { name: 'Выбрать время' });
    await custom.waitFor();
    const target = await custom.boundingBox();
    for (let step = 1; step <= 5; step += 1) {
      const x = box.x + box.width / 2 + ((target.x + target.width / 2 - box.x - box.width / 2) * step) / 5;
      await page.mouse.move(x, box.y + ((target.y + target.height / 2 - box.y) * step) / 5);
    }
    await page.mouse.up();
    const sheet = page.getByRole('dialog', { name: 'Отправить позже' });
    await sheet.getByRole('group', { name: 'Выбор даты и времени' }).waitFor();
    assert.equal(await field.inputValue(), 'Созвон в пятницу', 'the slide into the sheet sends nothing');
    assert.equal((await messagesOf(demo)).some((m) => m.text === 'Созвон в пятницу'), false);
    await shotBothThemes(page, 'schedule-sheet');

    await stack.server.control('fail', { path: `/chats/${groupId}/messages/scheduled`, method: 'POST', status: 400, body: { code: 'invalid_input', message: 'send_at must be in the future' } });
    await sheet.getByRole('button', { name: 'Запланировать' }).click();
    await page.locator('.toast.error').first().waitFor();
    assert.equal(await sheet.isVisible(), true, 'the sheet stays for another try');
    assert.equal(await field.inputValue(), 'Созвон в пятницу');

    await sheet.getByRole('button', { name: 'Запланировать' }).click();
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await field.inputValue(), '');
    const [scheduled] = (await demo.call('GET', `/chats/${groupId}/messages/scheduled`)).messages.filter((m) => m.text === 'Созвон в пятницу');
    const minutes = (Date.parse(scheduled.send_at) - Date.now()) / 60000;
    assert.ok(minutes > 55 && minutes <= 61, `scheduled ${minutes} minutes ahead`);
    await context.close();
  });

  it('draws the seeded call records and payments as cards, and the ones their senders may not write as text', async () => {
    const bobChat = await findChatId(demo, (c) => c.chat.type === 'direct' && c.peer?.username === 'bob');
    const aliceChat = await findChatId(demo, (c) => c.chat.type === 'direct' && c.peer?.username === 'alice');
    const supportChat = await findChatId(demo, (c) => c.chat.type === 'direct' && c.peer?.username === 'support_bot');
    const { page, context } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });

    await openChatByAddress(stack, page, bobChat);
    await page.getByText('Входящий звонок').waitFor();
    await page.getByText('Не отвечен').waitFor();
    assert.equal(await anchorWith(page, '"call_id":"demo-call-3"').count(), 1, 'a record naming someone outside the chat stays text');
    await shotBothThemes(page, 'call-record-cards');

    await openChatByAddress(stack, page, aliceChat);
    await page.getByText('2.5 TON').waitFor();
    await page.getByText('10 USDT').waitFor();
    assert.equal(await anchorWith(page, '"tx_hash":"demo-tx-3"').count(), 1, 'a receipt not sent by its payer stays text');
    await shotBothThemes(page, 'payment-cards');

    await openChatByAddress(stack, page, supportChat);
    await page.locator('.support').getByRole('tab', { name: 'Баг' }).click();
    await shotBothThemes(page, 'support-form');
    await context.close();
  });
});
