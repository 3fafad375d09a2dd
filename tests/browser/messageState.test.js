// What a delete, an edit and a delivery do to both pages of a chat, in web mode: the chat list row, the quote of a
// reply, the unread badge of the open chat, the draft line and the ticks.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, shot, twoFrames, watchRequests } from './harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage } from './chatSession.js';

let demo;
let alice;
let groupId;
let directId;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  alice = await restAs(stack, 'alice', 'alice12345');
  groupId = await findChatId(demo, (s) => s.chat.type === 'group');
  directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
});

// By the bubble's own text: a reply's quote carries the quoted text too.
const anchorWith = (page, text) => page.locator('.message-anchor').filter({ has: page.locator('.bubble .text', { hasText: text }) });
const row = (page, chatId) => page.locator(`.row[data-chat-id="${chatId}"]`);
const preview = (page, chatId) => row(page, chatId).locator('.preview');

async function menuItem(page, text, item) {
  await anchorWith(page, text).locator('.bubble').first().click({ button: 'right' });
  await page.getByRole('menu').getByRole('menuitem', { name: item }).click();
}

describe('a message deleted for everyone', () => {
  it('leaves the bubble, the row preview and the quote on both pages, and stays gone after a chat switch', async () => {
    await demo.call('POST', `/chats/${groupId}/messages`, { text: 'Останется последним' });
    const doomed = await demo.call('POST', `/chats/${groupId}/messages`, { text: 'Уйдёт у всех' });
    await alice.call('POST', `/chats/${groupId}/messages`, { text: 'Ответ на удалённое', reply_to_id: doomed.id });
    await demo.call('POST', `/chats/${groupId}/messages`, { text: 'Это тоже уйдёт' });
    const a = await signedInPage(stack, 'demo', 'demo12345');
    const b = await signedInPage(stack, 'alice', 'alice12345');
    await openChatByAddress(stack, a.page, groupId);
    await openChatByAddress(stack, b.page, directId);
    await preview(b.page, groupId).filter({ hasText: 'Это тоже уйдёт' }).waitFor();

    await menuItem(a.page, 'Уйдёт у всех', 'Удалить у всех');
    await a.page.getByRole('dialog', { name: 'Удаление сообщения' }).getByRole('button', { name: 'Удалить' }).click();
    await anchorWith(a.page, 'Уйдёт у всех').waitFor({ state: 'detached' });
    await anchorWith(a.page, 'Ответ на удалённое').locator('.quote-text', { hasText: 'Сообщение удалено' }).waitFor();

    // The last message goes too: both rows fall back to the one before it, with no text of either left.
    await menuItem(a.page, 'Это тоже уйдёт', 'Удалить у всех');
    await a.page.getByRole('dialog', { name: 'Удаление сообщения' }).getByRole('button', { name: 'Удалить' }).click();
    for (const page of [a.page, b.page]) await preview(page, groupId).filter({ hasText: 'Ответ на удалённое' }).waitFor();
    await row(b.page, groupId).click();
    await anchorWith(b.page, 'Ответ на удалённое').locator('.quote-text', { hasText: 'Сообщение удалено' }).waitFor();
    await row(a.page, directId).click();
    await row(a.page, groupId).click();
    await anchorWith(a.page, 'Останется последним').waitFor();
    await shot(a.page, 'deleted-for-everyone');
    for (const page of [a.page, b.page]) {
      const text = await page.locator('body').innerText();
      assert.ok(!text.includes('Уйдёт у всех') && !text.includes('Это тоже уйдёт'), 'no deleted text on screen');
    }
    await a.context.close();
    await b.context.close();
  });
});

describe('the open chat and the chat list', () => {
  it('keeps no unread badge on the open chat after an edit or a delete, and shows no draft for an edit in progress', async () => {
    const a = await signedInPage(stack, 'demo', 'demo12345');
    const b = await signedInPage(stack, 'alice', 'alice12345');
    await openChatByAddress(stack, b.page, directId);
    await openChatByAddress(stack, a.page, directId);
    const bRequests = watchRequests(b.page);
    const sent = await demo.call('POST', `/chats/${directId}/messages`, { text: 'Сейчас поправлю' });
    await anchorWith(b.page, 'Сейчас поправлю').waitFor();
    await demo.call('PATCH', `/messages/${sent.id}`, { text: 'Поправил' });
    await anchorWith(b.page, 'Поправил').waitFor();
    const extra = await demo.call('POST', `/chats/${directId}/messages`, { text: 'И удалил' });
    await anchorWith(b.page, 'И удалил').waitFor();
    await demo.call('DELETE', `/messages/${extra.id}`);
    await anchorWith(b.page, 'И удалил').waitFor({ state: 'detached' });
    await preview(b.page, directId).filter({ hasText: 'Поправил' }).waitFor();
    // Every summary asked for on the way has come in: a late one would have put a badge back.
    await bRequests.settled();
    assert.equal(await row(b.page, directId).getByLabel(/^Непрочитанные/).count(), 0);

    // A draft typed first stays the draft through an edit and a chat switch; the edit's text never becomes one.
    const field = a.page.locator('.composer textarea');
    await field.pressSequentially('Настоящий черновик');
    await menuItem(a.page, 'Поправил', 'Изменить');
    // The page's clock is run past the moment typing is kept as a draft.
    await a.page.clock.install();
    await a.page.clock.pauseAt(Date.now() + 1000);
    await field.pressSequentially(', правка');
    await a.page.clock.runFor(600);
    await a.page.clock.resume();
    await twoFrames(a.page);
    assert.doesNotMatch(await preview(a.page, directId).innerText(), /правка/);
    await row(a.page, groupId).click();
    await preview(a.page, directId).filter({ hasText: 'Черновик: Настоящий черновик' }).waitFor();
    await row(a.page, directId).click();
    assert.doesNotMatch(await preview(a.page, directId).innerText(), /правка/);
    const { drafts } = await demo.call('GET', '/sync');
    assert.deepEqual(drafts.filter((d) => d.chat_id === directId).map((d) => d.text), ['Настоящий черновик'], 'the draft is what was typed as a new message');
    await a.context.close();
    await b.context.close();
  });

  it('shows the double tick once the peer has the message', async () => {
    const a = await signedInPage(stack, 'demo', 'demo12345');
    const b = await signedInPage(stack, 'alice', 'alice12345');
    await openChatByAddress(stack, b.page, groupId);
    await openChatByAddress(stack, a.page, directId);
    await a.page.locator('.composer textarea').fill('Дошло?');
    await a.page.locator('.composer textarea').press('Enter');
    await anchorWith(a.page, 'Дошло?').getByRole('img', { name: 'Доставлено' }).waitFor();
    await a.context.close();
    await b.context.close();
  });
});
