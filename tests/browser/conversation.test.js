// The chat screen in web mode: two users writing to each other, replies, typing, an offline send, the notices
// that replace the composer, and how it all looks in both themes and layouts.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, fileStack, shot, twoFrames, unexpected, waitUntil } from './harness.js';
import { findChatId, openChatByAddress, paintTheme, restAs, signedInPage } from './chatSession.js';

let demo;
let alice;
let directId;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  alice = await restAs(stack, 'alice', 'alice12345');
  directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
});


const field = (page) => page.locator('.composer textarea');
const lastAnchor = (page) => page.locator('.message-anchor').last();
const bubbleWith = (page, text) => page.locator('.message-anchor').filter({ hasText: text });
const serverTexts = async (rest, chatId) => (await rest.call('GET', `/chats/${chatId}/messages?limit=200`)).messages.map((m) => m.text);
const framesOf = async (userId) =>
  (await stack.server.control('ws')).received.filter((r) => r.user_id === userId).map((r) => JSON.parse(r.text));

describe('two users in one chat', () => {
  it('writes, reads, types, replies by a swipe and survives a cut network', async () => {
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const b = await signedInPage(stack, 'alice', 'alice12345', { theme: 'light' });
    await openChatByAddress(stack, a.page, directId);
    await openChatByAddress(stack, b.page, directId);

    // B writes: A sees it arrive at the end of the list, and B's ticks turn read once A's screen marks it.
    await field(b.page).fill('Привет от Алисы');
    await field(b.page).press('Enter');
    await lastAnchor(a.page).filter({ hasText: 'Привет от Алисы' }).waitFor();
    await bubbleWith(b.page, 'Привет от Алисы').getByRole('img', { name: 'Доставлено' }).waitFor();
    assert.equal(await field(b.page).inputValue(), '');

    // A types: B's header says so, and the socket carried typing.start, then typing.stop once A sent.
    await field(a.page).pressSequentially('Пишу ответ');
    await b.page.locator('.subtitle.typing', { hasText: 'печатает' }).waitFor();
    await field(a.page).press('Shift+Enter');
    await field(a.page).pressSequentially('вторая строка');
    await field(a.page).press('Enter');
    await waitUntil(async () => (await serverTexts(demo, directId)).includes('Пишу ответ\nвторая строка'), 'the two-line message');
    const typing = (await framesOf(demo.user.id)).filter((f) => f.type?.startsWith('typing.'));
    assert.deepEqual(typing.slice(-2).map((f) => f.type), ['typing.start', 'typing.stop']);
    assert.deepEqual(typing.at(-1).payload, { chat_id: directId, kind: 'typing' });
    await b.page.locator('.subtitle.typing').waitFor({ state: 'detached' });

    // A swipes B's message to the left: the reply bar names it, and a tap on the bar jumps back to it.
    const target = bubbleWith(a.page, 'Привет от Алисы').locator('.bubble');
    const box = await target.boundingBox();
    await a.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await a.page.mouse.down();
    for (let dx = 5; dx <= 70; dx += 5) await a.page.mouse.move(box.x + box.width / 2 - dx, box.y + box.height / 2);
    await a.page.mouse.up();
    const bar = a.page.locator('.composer .bar');
    await bar.getByText('Ответ: Алиса Смирнова').waitFor();
    await shot(a.page, 'conversation-reply-bar-light');
    await paintTheme(a.page, 'dark');
    await shot(a.page, 'conversation-reply-bar-dark');
    await paintTheme(a.page, 'light');
    await a.page.locator('.message-anchor .bubble').first().scrollIntoViewIfNeeded();
    await bar.locator('.body').click();
    await bubbleWith(a.page, 'Привет от Алисы').locator('.bubble.highlighted').waitFor();
    await field(a.page).fill('Отвечаю на приветствие');
    await field(a.page).press('Enter');
    const reply = bubbleWith(b.page, 'Отвечаю на приветствие');
    await reply.getByRole('button', { name: /Привет от Алисы/ }).waitFor();
    assert.equal(await a.page.locator('.composer .bar').count(), 0);

    // With A's network cut the message waits as pending, then arrives exactly once.
    await a.context.setOffline(true);
    await field(a.page).fill('Без сети');
    await field(a.page).press('Enter');
    await bubbleWith(a.page, 'Без сети').getByRole('img', { name: 'Отправляется' }).waitFor();
    await a.context.setOffline(false);
    await bubbleWith(b.page, 'Без сети').waitFor({ timeout: 30_000 });
    await bubbleWith(a.page, 'Без сети').getByRole('img', { name: /Отправлено|Доставлено/ }).waitFor();
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal((await serverTexts(demo, directId)).filter((t) => t === 'Без сети').length, 1);
    assert.equal(await bubbleWith(a.page, 'Без сети').count(), 1);

    await shot(b.page, 'conversation-desktop-light');
    await paintTheme(b.page, 'dark');
    await shot(b.page, 'conversation-desktop-dark');
    // Loads refused while offline, and the draft's server copy that could not be cleared then, are the offline state itself.
    const offlineNoise = (e) =>
      e.includes('ERR_INTERNET_DISCONNECTED') || e.includes('ERR_NETWORK_CHANGED') || e.includes('Нет связи с сервером');
    assert.deepEqual(a.errors.filter((e) => !offlineNoise(e)), []);
    assert.deepEqual(b.errors, []);
    await a.context.close();
    await b.context.close();
  });

  it('draws the chat in the mobile layout in both themes', async () => {
    const groupId = await findChatId(demo, (s) => s.chat.type === 'group');
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, groupId);
    await lastAnchor(page).waitFor();
    await page.getByRole('button', { name: 'Назад' }).waitFor();
    await shot(page, 'conversation-mobile-light');
    await paintTheme(page, 'dark');
    await shot(page, 'conversation-mobile-dark');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('what may be written', () => {
  it('a channel subscriber, a banned member and a blocked peer each see why', async () => {
    const channel = await alice.call('POST', '/chats/channel', { title: 'Новости', username: 'news_e2e' });
    const channelId = channel.chat?.id ?? channel.id;
    await demo.call('POST', `/chats/${channelId}/join`);
    const group = await alice.call('POST', '/chats/group', { title: 'Бан-группа', member_ids: [demo.user.id] });
    const groupId = group.chat?.id ?? group.id;
    const bobChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'bob');
    const bob = (await demo.call('GET', `/chats/${bobChat}`)).peer;

    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, channelId);
    await page.locator('.composer-notice', { hasText: 'Вы не можете писать в этот канал' }).waitFor();
    await shot(page, 'conversation-notice-channel-light');
    await paintTheme(page, 'dark');
    await shot(page, 'conversation-notice-channel-dark');

    await openChatByAddress(stack, page, groupId);
    await field(page).waitFor();
    await alice.call('POST', `/chats/${groupId}/members/${demo.user.id}/ban`, { reason: 'спам' });
    await page.locator('.composer-notice', { hasText: 'Вы были забанены в этой группе' }).waitFor();
    await shot(page, 'conversation-notice-banned-light');

    await openChatByAddress(stack, page, bobChat);
    await stack.server.control('ws/push', { username: 'demo', type: 'block.updated', payload: { blocked_id: bob.id, block_type: 'standard' } });
    await page.locator('.composer textarea:disabled').waitFor();
    await stack.server.control('ws/push', { username: 'demo', type: 'block.updated', payload: { blocked_id: bob.id, block_type: 'shadow' } });
    await page.locator('.composer textarea:enabled').waitFor();
    await field(page).fill('Всё равно пишу');
    await field(page).press('Enter');
    await waitUntil(async () => (await serverTexts(demo, bobChat)).includes('Всё равно пишу'), 'the message past a shadow block');
    // The ban arrives as a toast and the refused re-check of the chat; neither is a fault of the page.
    assert.deepEqual(unexpected(errors, [403]), []);
    await context.close();
  });
});

describe('a chat of tall messages', () => {
  it('opens at its end, stays there when a long message arrives, and leaves a reader higher up in place', async () => {
    const created = await demo.call('POST', '/chats/group', { title: 'Длинные письма', member_ids: [] });
    const chatId = created.chat?.id ?? created.id;
    for (let i = 0; i < 60; i += 1) {
      const text = i % 3 === 0 ? `Письмо ${i}: ${'длинная строка '.repeat(50)}` : `Коротко ${i}`;
      await demo.call('POST', `/chats/${chatId}/messages`, { text, reply_to_id: null });
    }
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345');
    await openChatByAddress(stack, page, chatId);
    await bubbleWith(page, 'Коротко 59').waitFor();
    const fromEnd = () =>
      page.evaluate(() => {
        const list = document.querySelector('.scroll.messages');
        return list.scrollHeight - list.scrollTop - list.clientHeight;
      });
    await waitUntil(async () => (await fromEnd()) < 2, 'the chat open at its end', 5_000);

    await demo.call('POST', `/chats/${chatId}/messages`, { text: `Новое: ${'ещё одна длинная строка '.repeat(60)}`, reply_to_id: null });
    await bubbleWith(page, 'Новое:').waitFor();
    await waitUntil(async () => (await fromEnd()) < 2, 'the long arrival scrolled into view', 5_000);
    assert.ok((await fromEnd()) < 2, `the long arrival is in view (${await fromEnd()} px below)`);

    await page.evaluate(() => {
      document.querySelector('.scroll.messages').scrollTop -= 1500;
    });
    // The scroll has been handled once two frames are painted after it.
    await twoFrames(page);
    const reading = await fromEnd();
    await demo.call('POST', `/chats/${chatId}/messages`, { text: `Ещё: ${'строка '.repeat(80)}`, reply_to_id: null });
    // Drawn only once scrolled to: the list growing below the reader shows it arrived.
    await waitUntil(async () => (await fromEnd()) > reading, 'a reader higher up is not pulled to the end', 5_000);
    // Whatever the arrival moves, it has moved once two more frames are painted.
    await twoFrames(page);
    assert.ok((await fromEnd()) > reading, 'a reader higher up stays where they were');
    assert.deepEqual(errors, []);
  });
});
