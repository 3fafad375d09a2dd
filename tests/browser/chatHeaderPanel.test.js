// The chat header, the group profile panel, secret chats and saved-message tags in web mode: a stranger's first
// message and blocking from it, a bot and a call without a conference server, a 12-member group's panel with a
// role given and a member banned, a secret chat read on both sides while the server holds only ciphertext.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { ANDROID_PHONE, startStack, unexpected, waitUntil } from './harness.js';
import { openChatByAddress, restAs, signedInPage, shotBothThemes, storeSecretKey } from './chatSession.js';

let stack;
let demo;
let seeded;
const MEMBERS = ['m01', 'm02', 'm03', 'm04', 'm05', 'm06', 'm07', 'm08', 'm09'];
before(async () => {
  stack = await startStack();
  seeded = await stack.server.control('seed', {
    users: [
      { username: 'stranger', password: 'stranger123', first_name: 'Незнакомец' },
      { username: 'helperbot', password: 'helperbot123', first_name: 'Помощник', is_bot: true },
      ...MEMBERS.map((u) => ({ username: u, password: `${u}pass123`, first_name: `Участник ${u}` })),
    ],
    chats: [
      { type: 'direct', members: ['stranger', 'demo'], messages: [{ from: 'stranger', text: 'Здравствуйте, это я' }] },
      { type: 'direct', members: ['demo', 'helperbot'], messages: [{ from: 'helperbot', text: 'Чем помочь?' }] },
      { type: 'group', title: 'Большая группа', members: ['demo', 'alice', 'bob', ...MEMBERS], messages: [{ from: 'alice', text: 'Всем привет' }] },
    ],
  });
  demo = await restAs(stack, 'demo', 'demo12345');
});
after(async () => {
  await stack?.stop();
});

const chatIdOf = (type, predicate = () => true) => seeded.chats.find((c) => c.type === type && predicate(c)).id;

describe('chat header', () => {
  it('shows the stranger banner until the peer is blocked, and says "бот" for a bot whose call fails cleanly', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const strangerChat = seeded.chats[0].id;
    await openChatByAddress(stack, page, strangerChat);
    const banner = page.getByRole('status').filter({ hasText: 'Сообщение от нового собеседника' });
    await banner.waitFor();
    await shotBothThemes(page, 'chat-header-stranger-banner');

    await banner.getByRole('button', { name: 'Заблокировать' }).click();
    await page.getByText('Этот человек пишет вам впервые. Заблокировать его?').waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Заблокировать' }).click();
    await banner.waitFor({ state: 'detached' });
    const blocks = await demo.call('GET', '/blocks');
    const list = Array.isArray(blocks) ? blocks : (blocks.blocks ?? blocks.items ?? []);
    assert.ok(list.some((b) => (b.blocked_id ?? b.user_id ?? b.user?.id) === seeded.users.stranger));

    // The header menu now offers to unblock.
    await page.getByRole('button', { name: 'Меню' }).click();
    const menu = page.getByRole('menu', { name: 'Действия чата' });
    await menu.getByRole('menuitem', { name: 'Разблокировать' }).waitFor();
    await shotBothThemes(page, 'chat-header-menu');
    await page.getByRole('button', { name: 'Закрыть' }).first().click();

    await openChatByAddress(stack, page, seeded.chats[1].id);
    await page.locator('.subtitle', { hasText: 'бот' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Позвонить' }).count(), 0);

    // A person can be called: the header's button starts the call through the call facade.
    const aliceChat = (await demo.call('GET', '/chats')).chats.find((s) => s.chat.type === 'direct' && s.peer?.username === 'alice').chat.id;
    await openChatByAddress(stack, page, aliceChat);
    await page.getByRole('button', { name: 'Позвонить' }).click();
    await waitUntil(async () => (await stack.server.control('requests?path=/api/v1/calls')).requests.length > 0, 'a call request');
    // Hung up from another device of the caller: a call still ringing would ring on alice's later pages.
    const offers = async () =>
      (await stack.server.control('requests?path=/api/v1/calls/signal')).requests.filter((r) => r.body?.type === 'offer');
    await waitUntil(async () => (await offers()).length > 0, 'the offer');
    const [offer] = await offers();
    await demo.call('POST', '/calls/signal', { type: 'end', call_id: offer.body.call_id, target_user_id: offer.body.target_user_id });
    assert.deepEqual(unexpected(errors, []), []);
  });
});

describe('group profile panel', () => {
  it('lists 8 of 12 members, searches, gives a role and bans a member', async () => {
    const groupId = chatIdOf('group', (c) => c.title === 'Большая группа');
    const role = await demo.call('POST', `/chats/${groupId}/roles`, { name: 'Редактор', permissions: { color: '#22c55e' } });
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    await page.getByRole('button', { name: 'Меню' }).click();
    const panel = page.getByTestId('chat-profile-panel');
    await panel.getByTestId('member-row').nth(7).waitFor();
    assert.equal(await panel.getByTestId('member-row').count(), 8);
    await shotBothThemes(page, 'chat-profile-panel-group');

    await panel.getByRole('button', { name: 'Показать больше' }).click();
    assert.equal(await panel.getByTestId('member-row').count(), 12);
    await panel.getByRole('searchbox', { name: 'Поиск участников' }).fill('Создатель');
    assert.equal(await panel.getByTestId('member-row').count(), 1);
    await panel.getByRole('searchbox', { name: 'Поиск участников' }).fill('m05');
    const row = panel.getByTestId('member-row').filter({ hasText: 'Участник m05' });
    await row.getByRole('button', { name: 'Действия участника' }).click();
    await page.getByRole('button', { name: 'Изменить роль' }).click();
    await page.getByRole('button', { name: 'Редактор' }).click();
    await row.getByText('Редактор').waitFor();
    const members = (await demo.call('GET', `/chats/${groupId}/members`)).members;
    assert.equal(members.find((m) => m.user_id === seeded.users.m05).custom_role_id, role.id);

    await panel.getByRole('searchbox', { name: 'Поиск участников' }).fill('m06');
    await panel.getByTestId('member-row').filter({ hasText: 'Участник m06' }).getByRole('button', { name: 'Действия участника' }).click();
    await page.getByRole('button', { name: 'Забанить' }).click();
    await page.getByText('Участник m06 забанен').waitFor();
    await panel.getByText('Участники не найдены').waitFor();
    assert.deepEqual(unexpected(errors, []), []);
  });
});

describe('secret chat', () => {
  it('is requested, accepted and read on both sides while the server keeps only ciphertext', async () => {
    const alice = await restAs(stack, 'alice', 'alice12345');
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const b = await signedInPage(stack, 'alice', 'alice12345', { theme: 'light' });
    // The initiator's key pair lives on its device, where the secret-chat action of a profile puts it.
    const publicKey = await storeSecretKey(a.page, `${demo.user.id}:${alice.user.id}`);
    const chatId = (await demo.call('POST', '/chats/secret', { user_id: alice.user.id, public_key: publicKey })).chat.id;

    await openChatByAddress(stack, a.page, chatId);
    await a.page.getByText('Запрос на секретный чат отправлен').waitFor();
    await a.page.getByRole('button', { name: 'Отменить запрос' }).waitFor();
    await shotBothThemes(a.page, 'secret-request-initiator');
    await openChatByAddress(stack, b.page, chatId);
    await b.page.getByText('@demo хочет начать с вами секретный чат').waitFor();
    await shotBothThemes(b.page, 'secret-request-invited');
    await b.page.getByRole('button', { name: 'Принять' }).click();
    await b.page.getByText('Секретный чат ожидает подтверждения').waitFor({ state: 'detached' });
    await a.page.getByText('Запрос на секретный чат отправлен').waitFor({ state: 'detached' });

    const field = (page) => page.locator('.composer textarea');
    await field(a.page).fill('Тайное сообщение');
    await field(a.page).press('Enter');
    await b.page.locator('.message-anchor', { hasText: 'Тайное сообщение' }).waitFor();
    await field(b.page).fill('Ответ по секрету');
    await field(b.page).press('Enter');
    await a.page.locator('.message-anchor', { hasText: 'Ответ по секрету' }).waitFor();
    const texts = (await demo.call('GET', `/chats/${chatId}/messages?limit=50`)).messages.map((m) => m.text);
    assert.equal(texts.length, 2);
    assert.ok(texts.every((t) => t.startsWith('[[e2ee:v1]]')), texts.join('\n'));

    // A third device of the same user holds no key for this chat.
    const c = await signedInPage(stack, 'alice', 'alice12345', { theme: 'light' });
    await openChatByAddress(stack, c.page, chatId);
    await c.page.getByText('Не удалось расшифровать сообщение на этом устройстве').first().waitFor();
    for (const side of [a, b, c]) assert.deepEqual(unexpected(side.errors, []), []);
  });
});

describe('saved-message tags', () => {
  it('creates a tag, tags a message by a double tap, filters, and a second device sees them', async () => {
    const savedId = (await demo.call('GET', '/chats')).chats.find((s) => s.chat.type === 'saved').chat.id;
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, a.page, savedId);
    await a.page.getByRole('button', { name: 'Теги' }).click();
    const manager = a.page.getByRole('dialog', { name: 'Теги избранного' });
    await manager.getByPlaceholder('Название тега').fill('  Работа  ');
    await manager.getByRole('option', { name: 'Цвет #22c55e' }).click();
    await manager.getByRole('button', { name: 'Создать тег' }).click();
    await a.page.getByText('Тег «Работа» создан').waitFor();
    await shotBothThemes(a.page, 'saved-tags-manager');
    await manager.getByRole('button', { name: 'Закрыть' }).first().click().catch(() => a.page.keyboard.press('Escape'));
    await manager.waitFor({ state: 'detached' });

    await a.page.locator('.message-anchor', { hasText: 'Заметки для себя' }).locator('.bubble').dblclick();
    const picker = a.page.getByRole('dialog', { name: 'Тег сообщения' });
    await picker.waitFor();
    await shotBothThemes(a.page, 'saved-tags-picker');
    await picker.getByRole('button', { name: 'Работа' }).click();
    await a.page.getByText('Тег «Работа» присвоен').waitFor();
    await a.page.locator('.tag-line', { hasText: 'Работа' }).waitFor();

    // The toasts come with the local change; the second device starts once both saves are on the server.
    let extra;
    await waitUntil(async () => {
      extra = (await demo.call('GET', '/settings')).extra;
      return Object.keys(extra.saved_tags?.message_tags ?? {}).length > 0;
    }, 'the tag and the tagged message saved');
    assert.equal(extra.saved_tags.v, 1);
    assert.deepEqual(extra.saved_tags.tags.map((t) => [t.label, t.color]), [['Работа', '#22c55e']]);

    const b = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, b.page, savedId);
    await b.page.locator('.tag-line', { hasText: 'Работа' }).waitFor();
    await b.page.getByRole('button', { name: 'Теги' }).click();
    const other = b.page.getByRole('dialog', { name: 'Теги избранного' });
    await other.getByRole('button', { name: 'Работа' }).click();
    await b.page.locator('.subtitle', { hasText: 'Фильтр: Работа' }).waitFor();
    await other.getByRole('button', { name: 'Удалить тег' }).click();
    await b.page.getByText('Тег «Работа» удалён').waitFor();
    await b.page.locator('.subtitle', { hasText: 'Сохраняйте сюда сообщения и файлы' }).waitFor();
    await a.page.locator('.tag-line').waitFor({ state: 'detached' });
    for (const side of [a, b]) assert.deepEqual(unexpected(side.errors, []), []);
  });
});

describe('comment threads', () => {
  it("opens a channel post's comments in its discussion group, writes one, and shows the whole group", async () => {
    const channel = (await demo.call('POST', '/chats/channel', { title: 'Канал с обсуждением', username: '', description: '', avatar_url: '', member_ids: [] })).chat.id;
    const group = (await demo.call('POST', '/chats/group', { title: 'Обсуждение канала', username: '', description: '', avatar_url: '', member_ids: [] })).chat.id;
    await demo.call('POST', `/chats/${channel}/discussion`, { group_id: group });
    await demo.call('POST', `/chats/${channel}/messages`, { text: 'Первый пост', reply_to_id: null });
    await demo.call('POST', `/chats/${group}/messages`, { text: 'Разговор в группе', reply_to_id: null });

    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, channel);
    await page.locator('.message-anchor', { hasText: 'Первый пост' }).getByRole('button', { name: 'Комментировать' }).click();
    await page.locator(`.screen[data-chat-id="${group}"]`).waitFor();
    await page.getByText('Комментарии к публикации').waitFor();
    await page.locator('.message-anchor', { hasText: 'Первый пост' }).waitFor();
    assert.equal(await page.locator('.message-anchor', { hasText: 'Разговор в группе' }).count(), 0);
    await shotBothThemes(page, 'thread-bar');

    await page.locator('.composer textarea').fill('Мой комментарий');
    await page.locator('.composer textarea').press('Enter');
    await page.locator('.message-anchor', { hasText: 'Мой комментарий' }).waitFor();
    const history = (await demo.call('GET', `/chats/${group}/messages?limit=50`)).messages;
    assert.ok(history.some((m) => m.text === 'Мой комментарий' && m.comment_root_id));

    await page.getByRole('button', { name: 'Показать всю группу' }).click();
    await page.locator('.message-anchor', { hasText: 'Разговор в группе' }).waitFor();
    await page.getByText('Комментарии к публикации').waitFor({ state: 'detached' });
    // Back in the channel the button shows the count instead of its invitation.
    await openChatByAddress(stack, page, channel);
    const post = page.locator('.message-anchor', { hasText: 'Первый пост' });
    assert.equal((await post.getByRole('button', { name: 'Комментарии: 1' }).textContent()).trim(), '1');
    assert.deepEqual(unexpected(errors, []), []);
  });
});
