// The chat list in web mode against the fake server: first load, live rows, search, folders and layouts.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { api, login } from '../../tools/devserver/testing/client.js';
import { ANDROID_PHONE, answerAlerts, fileStack, responseHandled, settledShot, signInAs, unexpected, waitUntil } from './harness.js';
import { chatRow } from './chatSession.js';

const stack = fileStack();

/** Seeds a user, the people around them and their chats; answers ids and a REST helper per person. */
async function seedAccount(name, { peers = [], chats = () => [] } = {}) {
  const users = [{ username: name, password: `${name}12345`, first_name: name[0].toUpperCase() + name.slice(1) }];
  for (const [username, first_name] of peers) users.push({ username, password: `${username}12345`, first_name });
  const seeded = await stack.server.control('seed', { users, chats: chats(name) });
  const tokens = {};
  for (const { username, password } of users) tokens[username] = (await login(stack.server.url, username, password)).tokens.access_token;
  const as = (who) => (method, path, body) => api(stack.server.url, method, path, { token: tokens[who], body });
  const chatId = (title) => seeded.chats.find((c) => c.title === title)?.id;
  return { ids: seeded.users, as, chatId, chats: seeded.chats };
}

const rowsOf = (page) => page.getByRole('list', { name: 'Чаты' }).getByRole('listitem');
const searchField = (page) => page.getByRole('searchbox', { name: 'Поиск' });

async function themed(page, name) {
  // Sheets, popovers and rows ease in and ease their colours; the pictures are taken once they have settled.
  await settledShot(page, `${name}-light`);
  await page.evaluate(() => (document.documentElement.dataset.theme = 'dark'));
  await settledShot(page, `${name}-dark`);
  await page.evaluate(() => (document.documentElement.dataset.theme = 'light'));
}

describe('chat list', () => {
  it('shows the skeleton, then the saved chat, the pinned chats (the later pin first) and the rest', async () => {
    const acc = await seedAccount('lena', {
      peers: [['mark', 'Марк'], ['nina', 'Нина']],
      chats: (me) => [
        { type: 'saved', title: 'Избранное', members: [me] },
        { type: 'direct', members: [me, 'mark'], messages: [{ from: 'mark', text: 'Привет от Марка' }] },
        { type: 'direct', members: [me, 'nina'] },
        { type: 'group', title: 'Клуб', members: [me, 'mark', 'nina'], messages: [{ from: 'nina', text: 'Встреча в пятницу' }] },
        { type: 'group', title: 'Тихая группа', members: [me, 'mark'], messages: [{ from: 'mark', text: 'Самое новое' }] },
      ],
    });
    const direct = acc.chats.find((c) => c.type === 'direct' && !c.title && c.id !== acc.chatId('Клуб'));
    await acc.as('lena')('PATCH', `/chats/${acc.chatId('Клуб')}/preferences`, { pinned: true });
    await new Promise((r) => setTimeout(r, 5));
    await acc.as('lena')('PATCH', `/chats/${direct.id}/preferences`, { pinned: true });
    await stack.server.control('delay', { ms: 900, path: '/sync', count: 1 });
    await stack.server.control('delay', { ms: 900, path: '/chats', method: 'GET', count: 2 });

    const { page, context, errors } = await signInAs(stack, 'lena');
    await page.getByRole('status', { name: 'Загрузка' }).waitFor();
    await chatRow(page, 'Тихая группа').waitFor();
    const titles = await rowsOf(page).evaluateAll((rows) => rows.map((r) => r.querySelector('.title')?.textContent?.trim()));
    assert.deepEqual(titles, ['Избранное', 'Марк', 'Клуб', 'Тихая группа']);
    assert.equal(await chatRow(page, 'Нина').count(), 0, 'a direct chat without messages is not listed');
    await themed(page, 'chatlist');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('follows messages, drafts, typing, presence and a voice chat live', async () => {
    const acc = await seedAccount('olga', {
      peers: [['petr', 'Пётр'], ['rita', 'Рита']],
      chats: (me) => [
        { type: 'direct', members: [me, 'petr'], messages: [{ from: 'petr', text: 'Первое' }] },
        { type: 'group', title: 'Хор', members: [me, 'petr', 'rita'], messages: [{ from: 'rita', text: 'Репетиция' }] },
      ],
    });
    const choir = acc.chatId('Хор');
    const { page, context, errors } = await signInAs(stack, 'olga');
    const petr = chatRow(page, 'Пётр');
    await petr.waitFor();
    const petrChat = await petr.getByRole('button').getAttribute('data-chat-id');

    await acc.as('petr')('POST', `/chats/${petrChat}/messages`, { text: 'Новое сообщение', reply_to_id: null });
    await petr.getByText('Новое сообщение').waitFor();

    await acc.as('olga')('PUT', `/chats/${petrChat}/draft`, { text: 'Черновой   текст' });
    await petr.getByText('Черновой текст').waitFor();
    await petr.getByText('Черновик:').waitFor();

    const push = (type, payload) => stack.server.control('ws/push', { username: 'olga', type, payload });
    await push('typing.update', { chat_id: choir, user_id: acc.ids.rita, typing: true, kind: 'voice' });
    await push('typing.update', { chat_id: choir, user_id: acc.ids.petr, typing: true, kind: 'typing' });
    await chatRow(page, 'Хор').getByText('2 записывают голосовое...').waitFor();

    await push('presence.update', { user_id: acc.ids.petr, is_online: true });
    await petr.locator('.dot').waitFor();

    await stack.server.control('group-call', { chat_id: choir, participants: ['petr', 'rita'] });
    await push('typing.update', { chat_id: choir, user_id: acc.ids.rita, typing: false });
    await push('typing.update', { chat_id: choir, user_id: acc.ids.petr, typing: false });
    await chatRow(page, 'Хор').getByText('Голосовой чат · 2 участника').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('searches chats, people and public chats; joins, meets a ban and blocks a person', async () => {
    const acc = await seedAccount('sasha', {
      peers: [['timur', 'Тимур'], ['tima', 'Тима'], ['ulya', 'Уля']],
      chats: (me) => [
        { type: 'saved', title: 'Избранное', members: [me] },
        { type: 'direct', members: [me, 'timur'], messages: [{ from: 'timur', text: 'Как дела?' }] },
      ],
    });
    await acc.as('ulya')('POST', '/chats/group', { title: 'Клуб Ули', username: 'ulya_club', member_ids: [] });
    const closed = (await acc.as('ulya')('POST', '/chats/group', { title: 'Закрытый клуб', username: 'ulya_closed', member_ids: [] })).body;
    await acc.as('ulya')('POST', `/chats/${closed.chat.id}/members/${acc.ids.sasha}/ban`, { reason: null });

    const { page, context, errors } = await signInAs(stack, 'sasha');
    await chatRow(page, 'Тимур').waitFor();
    await stack.server.control('requests', undefined, 'DELETE');

    await searchField(page).fill('@');
    // The results show once the round for "@" has ended: a search it asked for has reached the server by then.
    await page.getByRole('region', { name: 'Чаты' }).getByText('Тимур').waitFor();
    assert.deepEqual((await stack.server.control('requests?path=/api/v1/users/search')).requests, []);

    // The slow answer of "@тим" comes after the answer of the newer query and is dropped.
    await stack.server.control('delay', { ms: 1500, path: '/users/search', count: 1 });
    const slowAnswer = page.waitForResponse((r) => new URL(r.url()).pathname.endsWith('/users/search') && new URL(r.url()).searchParams.get('q')?.replace(/^@/, '') === 'tim');
    await searchField(page).fill('@tim');
    await waitUntil(async () => (await stack.server.control('requests?path=/api/v1/users/search')).requests.length > 0, 'the search for "tim" sent');
    await searchField(page).fill('@tima');
    const people = page.getByRole('region', { name: 'Пользователи' });
    await people.getByText('Тима').waitFor();
    await responseHandled(page, slowAnswer);
    assert.equal(await people.getByRole('button').count(), 1, 'only the newest answer is shown');
    const asked = (await stack.server.control('requests?path=/api/v1/users/search')).requests.map((r) => r.params?.q ?? r.query);
    assert.ok(JSON.stringify(asked).includes('tima'), JSON.stringify(asked));

    await searchField(page).fill('tim');
    await page.getByRole('region', { name: 'Чаты' }).getByText('Тимур').waitFor();
    await people.getByText('Тима').waitFor();
    assert.equal(await people.getByText('Тимур').count(), 0, 'a person with a direct chat shows once, as the chat');
    await themed(page, 'chatlist-search');

    await people.getByRole('button', { name: /Тима/ }).click({ button: 'right' });
    const sheet = page.getByRole('dialog', { name: 'Тима' });
    await sheet.waitFor();
    await themed(page, 'chatlist-person-sheet');
    await sheet.getByRole('button', { name: 'Заблокировать' }).click();
    await page.getByText('Пользователь не сможет писать вам и видеть ваш онлайн-статус.').waitFor();
    await page.getByRole('button', { name: 'Подтвердить' }).click();
    await page.getByText('Пользователь заблокирован').waitFor();

    await searchField(page).fill('ulya_c');
    await page.getByRole('region', { name: 'Каналы и группы' }).getByRole('button', { name: /Клуб Ули/ }).click();
    await page.getByText('1 участник', { exact: true }).waitFor();
    await themed(page, 'chatlist-public-preview');
    await page.getByRole('button', { name: 'Присоединиться' }).click();
    await page.getByRole('button', { name: 'Присоединиться' }).waitFor({ state: 'detached' });

    await searchField(page).fill('ulya_closed');
    await page.getByRole('region', { name: 'Каналы и группы' }).getByRole('button', { name: /Закрытый клуб/ }).click();
    await page.getByRole('button', { name: 'Присоединиться' }).click();
    await page.getByText('Вы были забанены в этой группе').waitFor();
    await page.getByRole('button', { name: 'Присоединиться' }).waitFor();

    await searchField(page).fill('');
    await chatRow(page, 'Клуб Ули').waitFor();
    assert.deepEqual(unexpected(errors, [403]), []);
    await context.close();
  });

  it('lets the demo user find the demo channel and join it', async () => {
    const { page, context, errors } = await signInAs(stack, 'demo');
    await chatRow(page, 'Команда проекта').waitFor();
    await searchField(page).fill('новости');
    await page.getByRole('region', { name: 'Каналы и группы' }).getByRole('button', { name: /Новости TARNIVElkos/ }).click();
    await page.getByText('2 подписчика').waitFor();
    await page.getByRole('button', { name: 'Присоединиться' }).click();
    // The sheet holds the focus until the join is answered: the search field is cleared once it has closed.
    await page.getByRole('button', { name: 'Присоединиться' }).waitFor({ state: 'detached' });
    await searchField(page).fill('');
    await chatRow(page, 'Новости TARNIVElkos').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('creates, fills, filters, renames and deletes folders, and a second page sees them', async () => {
    const acc = await seedAccount('vera', {
      peers: [['yan', 'Ян']],
      chats: (me) => [
        { type: 'direct', members: [me, 'yan'], messages: [{ from: 'yan', text: 'Привет' }] },
        { type: 'group', title: 'Работа', members: [me, 'yan'], messages: [{ from: 'yan', text: 'Задача' }] },
      ],
    });
    for (let i = 0; i < 120; i += 1) await acc.as('yan')('POST', `/chats/${acc.chatId('Работа')}/messages`, { text: `м${i}`, reply_to_id: null });

    const { page, context, errors } = await signInAs(stack, 'vera');
    await chatRow(page, 'Работа').waitFor();
    const tabs = page.getByRole('tablist', { name: 'Папки чатов' });
    await tabs.getByRole('tab', { name: '＋ Папка' }).click();
    await page.getByRole('textbox', { name: 'Название' }).fill('Дела');
    await page.getByRole('button', { name: 'Создать', exact: true }).last().click();
    await page.getByText('Папка «Дела» создана').waitFor();
    await page.getByText('В папке «Дела» пока нет чатов.').waitFor();

    // The folder is filed through the synced settings, as the editor does it.
    const second = await signInAs(stack, 'vera');
    await second.page.getByRole('tab', { name: 'Дела' }).waitFor();

    // The tap saves the chosen folder with the whole settings: the change from the side goes in after that save,
    // or the page's save would put the old folders back.
    const tapSaved = page.waitForResponse((r) => r.request().method() !== 'GET' && new URL(r.url()).pathname.endsWith('/settings'));
    await tabs.getByRole('tab', { name: 'Все' }).click();
    await tapSaved;
    const settings = (await acc.as('vera')('GET', '/settings')).body;
    const folder = settings.extra.chat_folders[0];
    await acc.as('vera')('PUT', '/settings', { extra: { ...settings.extra, chat_folders: [{ ...folder, chat_ids: [acc.chatId('Работа')] }] } });
    await tabs.getByRole('tab', { name: /Дела/ }).getByText('99+').waitFor();

    await tabs.getByRole('tab', { name: /Дела/ }).click();
    await chatRow(page, 'Работа').waitFor();
    assert.equal(await chatRow(page, 'Ян').count(), 0);
    await tabs.getByRole('tab', { name: /Дела/ }).click();
    const popover = page.getByRole('dialog', { name: 'Настройки папки' });
    await popover.waitFor();
    await themed(page, 'chatlist-folder-popover');
    await popover.getByRole('button', { name: 'Изменить название' }).click();
    await popover.getByRole('textbox').fill('Проекты');
    await popover.getByRole('button', { name: 'Сохранить' }).click();
    await page.getByText('Папка переименована').waitFor();
    await second.page.getByRole('tab', { name: 'Проекты' }).waitFor();

    await tabs.getByRole('tab', { name: 'Проекты' }).click();
    await popover.getByRole('button', { name: 'Удалить папку' }).click();
    await page.getByText('Папка «Проекты» удалена').waitFor();
    await chatRow(page, 'Ян').waitFor();
    await second.page.getByRole('tab', { name: 'Проекты' }).waitFor({ state: 'detached' });
    assert.deepEqual([...errors, ...second.errors], []);
    await second.context.close();
    await context.close();
  });

  it('collapses to avatars in a narrow sidebar and fills the phone screen', async () => {
    await seedAccount('zoya', {
      peers: [['yuri', 'Юрий']],
      chats: (me) => [{ type: 'direct', members: [me, 'yuri'], messages: [{ from: 'yuri', text: 'Добрый день' }] }],
    });
    const narrow = await signInAs(stack, 'zoya');
    await narrow.page.evaluate(() => localStorage.setItem('tarnivelkos:desktop-sidebar-w', '140'));
    await narrow.page.reload();
    const compactRow = narrow.page.getByRole('button', { name: 'Юрий' });
    await compactRow.waitFor();
    assert.equal(await narrow.page.getByRole('searchbox', { name: 'Поиск' }).count(), 0);
    await themed(narrow.page, 'chatlist-compact');
    assert.deepEqual(narrow.errors, []);
    await narrow.context.close();

    const phone = await signInAs(stack, 'zoya', { device: ANDROID_PHONE });
    await chatRow(phone.page, 'Юрий').waitFor();
    await answerAlerts(phone.page, 'Это я');
    await themed(phone.page, 'chatlist-phone');
    assert.deepEqual(phone.errors, []);
    await phone.context.close();
  });
});

describe('a web start of a large account', () => {
  it('asks for the chat list once and loads ahead only the chats whose rows are in view', async () => {
    await stack.server.control('seed', { preset: 'large', username: 'bulk', chats: 300, messages: 600 });
    await stack.server.control('requests', undefined, 'DELETE');
    const { page, context } = await signInAs(stack, 'bulk');
    try {
      await rowsOf(page).first().waitFor();
      await answerAlerts(page, 'Это я');
      const chatGets = async () => (await stack.server.control('requests?path=/api/v1/chats')).requests.filter((r) => r.method === 'GET');
      const loadedAhead = (gets) => new Set(gets.filter((r) => r.path.endsWith('/pinned-messages')).map((r) => r.path));
      await waitUntil(async () => loadedAhead(await chatGets()).size >= (await rowsOf(page).count()), 'the rows in view loaded ahead');
      const gets = await chatGets();
      assert.equal(gets.filter((r) => r.path === '/api/v1/chats').length, 1, 'one download of the list');
      const pinned = loadedAhead(gets);
      const drawn = await rowsOf(page).count();
      assert.ok(pinned.size > 0 && pinned.size <= drawn, `${pinned.size} chats loaded ahead, ${drawn} rows drawn`);
    } finally {
      await context.close();
    }
  });
});
