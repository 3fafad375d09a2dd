// What the chat header and its panel do with live data in web mode: two typers, a voice chat of 14, in-chat
// search, public-name links and mentions, the channel panel whose "Фото" shelf opens the media library and jumps
// back to the message, and a chat's own background set on one device, seen on another, then reset.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, fileStack, unexpected } from './harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage, shotBothThemes } from './chatSession.js';
import { postAttachments } from './fixtures/chat_media.js';
import { gradientPng } from './fixtures/png.js';

const PNG = gradientPng(640, 480, [60, 120, 200], [240, 200, 90]);
const VOICE_CHAT = Array.from({ length: 14 }, (_, i) => `caller${String(i + 1).padStart(2, '0')}`);

let demo;
let groupId;
const stack = fileStack(async () => {
  await stack.server.control('seed', { users: VOICE_CHAT.map((u) => ({ username: u, password: `${u}pass123`, first_name: u })) });
  demo = await restAs(stack, 'demo', 'demo12345');
  groupId = await findChatId(demo, (s) => s.chat.type === 'group' && s.chat.title === 'Команда проекта');
});

describe('chat header with live data', () => {
  it('reads two typers by the dominant kind, shows 10 of a voice chat of 14, and searches the chat', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, groupId);
    const users = (await demo.call('GET', `/chats/${groupId}/members`)).members;
    const idOf = (name) => users.find((m) => m.user?.username === name).user_id;
    const typing = (username, kind) =>
      stack.server.control('ws/push', { username: 'demo', type: 'typing.update', payload: { chat_id: groupId, user_id: idOf(username), typing: true, kind } });
    await typing('alice', 'voice');
    await typing('bob', 'typing');
    await page.locator('.subtitle.typing', { hasText: '2 записывают голосовое' }).waitFor();

    await stack.server.control('group-call', { chat_id: groupId, participants: VOICE_CHAT });
    await page.getByRole('button', { name: /Голосовой чат · 10 участников/ }).waitFor();
    await stack.server.control('group-call', { chat_id: groupId, active: false });
    await page.getByRole('button', { name: /Голосовой чат/ }).waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Поиск' }).click();
    const field = page.getByRole('searchbox', { name: 'Поиск по сообщениям' });
    await page.getByText('Введите текст для поиска').waitFor();
    assert.equal(await page.locator('.composer').count(), 0);
    await field.fill('  РЕЛИЗ ');
    await page.locator('.message-anchor', { hasText: 'Всем привет, сегодня релиз' }).waitFor();
    assert.equal(await page.locator('.message-anchor').count(), 1);
    await page.locator('.search-bar .count', { hasText: '1' }).waitFor();
    await shotBothThemes(page, 'chat-search');
    await field.fill('такого нет');
    await page.getByText('Ничего не найдено').waitFor();
    await page.getByRole('button', { name: 'Закрыть поиск' }).click();
    await page.locator('.composer').waitFor();
    assert.equal(await page.locator('.message-anchor').count(), 4);
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('on a phone the back gesture closes the search and stays in the chat', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, groupId);
    await page.getByRole('button', { name: 'Поиск' }).click();
    await page.getByRole('searchbox', { name: 'Поиск по сообщениям' }).fill('релиз');
    await page.goBack();
    await page.locator('.composer').waitFor();
    assert.equal(await page.getByRole('searchbox', { name: 'Поиск по сообщениям' }).count(), 0);
    assert.equal(await page.locator('.message-anchor').count(), 4);
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('opens a public name only through its preview, and tells an unknown name or mention', async () => {
    const aliceChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
    const alice = await restAs(stack, 'alice', 'alice12345');
    await alice.call('POST', `/chats/${aliceChat}/messages`, { text: 'Канал https://tarnivelkos.app/@tarnivelkos_news', reply_to_id: null });
    await alice.call('POST', `/chats/${aliceChat}/messages`, { text: 'Почти имя https://tarnivelkos.app/@alic', reply_to_id: null });
    await alice.call('POST', `/chats/${aliceChat}/messages`, { text: 'Спроси у @nobody_here', reply_to_id: null });
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, aliceChat);

    await page.locator('.message-anchor', { hasText: 'Спроси у' }).getByRole('button', { name: '@nobody_here' }).click();
    await page.getByText('Пользователя @nobody_here не существует').waitFor();
    await page.getByRole('button', { name: 'https://tarnivelkos.app/@alic' }).click();
    await page.getByText('Пользователь не найден').waitFor();

    const joined = async () => (await demo.call('GET', '/chats')).chats.some((s) => s.chat.username === 'tarnivelkos_news');
    await page.getByRole('button', { name: 'https://tarnivelkos.app/@tarnivelkos_news' }).click();
    await page.getByRole('button', { name: 'Присоединиться' }).waitFor();
    assert.equal(await joined(), false);
    await page.getByRole('button', { name: 'Присоединиться' }).click();
    await page.locator('.screen .hname', { hasText: 'Новости TARNIVElkos' }).waitFor();
    assert.equal(await joined(), true);
    // The names that are no public chat answer 404 on their way to the user search.
    assert.deepEqual(unexpected(errors, [404]), []);
  });
});

describe('channel panel and media library', () => {
  it('opens the library from the "Фото" shelf and shows the chosen photo in the chat', async () => {
    const channel = (await demo.call('POST', '/chats/channel', { title: 'Фотоканал', username: 'photo_channel', description: 'Снимки команды', avatar_url: '', member_ids: [] })).chat.id;
    const photo = (name) => ({ bytes: PNG, name, type: 'image/png', kind: 'image' });
    const album = await postAttachments(stack, demo, channel, [photo('sea.png'), photo('hills.png')], 'Поездка');
    await postAttachments(stack, demo, channel, [{ bytes: Buffer.from('%PDF-1.4\n%%EOF\n'), name: 'plan.pdf', type: 'application/pdf', kind: 'document' }]);
    for (let i = 0; i < 25; i += 1) await demo.call('POST', `/chats/${channel}/messages`, { text: `Пост ${i + 1} https://example.org/${i}`, reply_to_id: null });

    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, channel);
    await page.getByRole('button', { name: 'Меню' }).click();
    const panel = page.getByTestId('chat-profile-panel');
    await panel.getByText('Снимки команды').waitFor();
    const shelf = (name) => panel.locator('.shelf', { hasText: name });
    assert.equal(await shelf('Фото').locator('.count').textContent(), '2');
    assert.equal(await shelf('Файлы').locator('.count').textContent(), '1');
    assert.equal(await shelf('Ссылки').locator('.count').textContent(), '25');
    await shotBothThemes(page, 'chat-profile-panel-channel');

    await shelf('Фото').click();
    const library = page.getByRole('dialog', { name: 'Фотоканал' });
    await library.getByRole('button', { name: 'hills.png' }).waitFor();
    await shotBothThemes(page, 'media-library');
    await library.getByRole('button', { name: /Файлы/ }).click();
    await library.getByText('plan.pdf').waitFor();
    await library.getByRole('button', { name: /Фото/ }).click();

    // A long press opens the item's actions; "Показать в чате" closes the library and the panel.
    const cell = library.getByRole('button', { name: 'sea.png' });
    const box = await cell.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    const showInChat = page.getByRole('button', { name: 'Показать в чате' });
    await showInChat.waitFor();
    await page.mouse.up();
    await showInChat.click();
    await library.waitFor({ state: 'detached' });
    await panel.waitFor({ state: 'detached' });
    await page.locator(`[data-message-id="${album.id}"] .bubble.highlighted`).waitFor();
    assert.deepEqual(unexpected(errors, []), []);
  });
});

describe("a chat's own background", () => {
  it('is uploaded from the header menu, painted on a second device, and reset', async () => {
    const bobChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'bob');
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const b = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, a.page, bobChat);
    await openChatByAddress(stack, b.page, bobChat);
    const layer = (page) => page.locator('.messages-bg-fixed');
    assert.equal(await layer(a.page).getAttribute('data-background'), 'preset');

    await a.page.getByRole('button', { name: 'Меню' }).click();
    const chooser = a.page.waitForEvent('filechooser');
    await a.page.getByRole('menuitem', { name: 'Установить фон' }).click();
    await (await chooser).setFiles({ name: 'wall.png', mimeType: 'image/png', buffer: PNG });
    await a.page.getByText('Фон чата обновлён').waitFor();
    await a.page.locator('.messages-bg-fixed[data-background="image"] .messages-bg-parallax[style*="url("]').waitFor();
    const extra = (await demo.call('GET', '/settings')).extra;
    assert.match(extra.chat_backgrounds[bobChat].image_url, /\/uploads\//);

    // The other device, open on the same chat, repaints from the synced settings.
    await b.page.locator('.messages-bg-fixed[data-background="image"] .messages-bg-parallax[style*="url("]').waitFor();
    await shotBothThemes(b.page, 'chat-own-background');

    await a.page.getByRole('button', { name: 'Меню' }).click();
    await a.page.getByRole('menuitem', { name: 'Сбросить фон' }).click();
    await a.page.getByText('Фон чата сброшен').waitFor();
    await layer(a.page).and(a.page.locator('[data-background="preset"]')).waitFor();
    assert.equal((await demo.call('GET', '/settings')).extra.chat_backgrounds, undefined);
    await layer(b.page).and(b.page.locator('[data-background="preset"]')).waitFor();
    for (const side of [a, b]) assert.deepEqual(unexpected(side.errors, []), []);
  });
});
