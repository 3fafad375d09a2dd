// A group's owner works through its edit, settings, roles, permissions and administrators screens in web mode on
// the desktop layout; a member whose rights were taken meanwhile meets the server's refusal.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, settledShot } from './harness.js';
import { findChatId, openChatByAddress, paintTheme, restAs, signedInPage } from './chatSession.js';

let demo;
let alice;
let bob;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  alice = await restAs(stack, 'alice', 'alice12345');
  bob = await restAs(stack, 'bob', 'bob12345');
});

async function bothThemes(page, name) {
  await settledShot(page, `${name}-light`);
  await paintTheme(page, 'dark');
  await settledShot(page, `${name}-dark`);
  await paintTheme(page, 'light');
}

async function newGroup(title) {
  const created = await demo.call('POST', '/chats/group', { title, member_ids: [alice.user.id, bob.user.id] });
  const id = created.chat?.id ?? created.id;
  await demo.call('POST', `/chats/${id}/messages`, { text: `${title}: начало`, reply_to_id: null });
  return id;
}

async function openPanel(page, groupId) {
  await openChatByAddress(stack, page, groupId);
  await page.getByRole('button', { name: 'Меню' }).click();
  const panel = page.getByTestId('chat-profile-panel');
  await panel.waitFor();
  return panel;
}

const settingsOf = (id) => demo.call('GET', `/chats/${id}/settings`);
const rolesOf = async (id) => (await demo.call('GET', `/chats/${id}/roles`)).roles;
const memberOf = async (id, userId) => (await demo.call('GET', `/chats/${id}/members`)).members.find((m) => m.user_id === userId);

describe('group administration screens', () => {
  it('edits the title, switches the type, renews the invite link and shares it into another chat', async () => {
    const groupId = await newGroup('Клуб');
    const aliceChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const panel = await openPanel(page, groupId);
    await panel.getByRole('button', { name: 'Изменить' }).first().click();
    const edit = page.getByRole('dialog').filter({ has: page.getByText('Название группы') });
    await edit.getByRole('textbox', { name: 'Название группы' }).fill('Клуб любителей');
    await edit.getByRole('textbox', { name: 'Username' }).fill('@@klub_lovers');
    await bothThemes(page, 'chat-edit');
    await edit.getByRole('button', { name: 'Сохранить' }).click();
    await page.getByText('Сохранено').waitFor();
    const saved = (await demo.call('GET', `/chats/${groupId}`)).chat;
    assert.deepEqual([saved.title, saved.username], ['Клуб любителей', 'klub_lovers']);

    await page.getByRole('button', { name: 'Меню' }).click();
    await panel.getByRole('button', { name: 'Изменить' }).first().click();
    await page.getByRole('button', { name: /Тип группы/ }).click();
    const settings = page.getByRole('dialog').filter({ has: page.getByText('Ссылка-приглашение') });
    await settings.getByText('Ссылка-приглашение').waitFor();
    const before = (await settingsOf(groupId)).invite_link;
    await bothThemes(page, 'chat-settings');
    await settings.getByRole('button', { name: /Тип группы/ }).click();
    await page.getByRole('dialog', { name: 'Тип группы' }).getByRole('radio', { name: /Публичная группа/ }).click();
    await page.getByText('Тип обновлён').waitFor();
    assert.equal((await demo.call('GET', `/chats/${groupId}`)).chat.is_private, false);

    await settings.getByRole('button', { name: 'Сгенерировать новую ссылку' }).click();
    await page.getByText('Ссылка обновлена').waitFor();
    const renewed = (await settingsOf(groupId)).invite_link;
    assert.notDeepEqual(renewed, before);
    const url = typeof renewed === 'string' ? renewed : renewed.url;
    await settings.getByText(url).waitFor();

    await settings.getByRole('button', { name: 'Поделиться' }).click();
    const picker = page.getByRole('dialog', { name: 'Поделиться' });
    await picker.getByText('Выберите чат — ссылка отправится сразу').waitFor();
    assert.equal(await picker.getByRole('button').filter({ hasText: 'Клуб любителей' }).count(), 0, 'the group itself is not offered');
    await bothThemes(page, 'share-link-picker');
    await picker.getByRole('button').filter({ hasText: 'Алиса Смирнова' }).click();
    await page.getByText('Ссылка отправлена: Алиса Смирнова').waitFor();
    const received = (await alice.call('GET', `/chats/${aliceChat}/messages?limit=5`)).messages;
    assert.ok(received.some((m) => m.text === url));
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('creates and edits a coloured role, keeps the default one, saves member permissions and gives and takes an admin role', async () => {
    const groupId = await newGroup('Мастерская');
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const panel = await openPanel(page, groupId);
    await panel.getByRole('button', { name: 'Редактировать роли' }).click();
    const roles = page.getByRole('dialog').filter({ has: page.getByText('Роли чата') });
    await roles.getByRole('textbox', { name: 'Название роли' }).fill('Модератор');
    await roles.getByRole('radio', { name: 'Синий' }).click();
    await roles.getByRole('button', { name: 'Создать роль' }).click();
    await page.getByText('Роль создана').waitFor();
    let moderator = (await rolesOf(groupId)).find((r) => r.name === 'Модератор');
    assert.equal(moderator.permissions.color, '#3b82f6');

    await roles.getByRole('button', { name: /Модератор/ }).click();
    await roles.getByRole('textbox', { name: 'Название роли' }).fill('Старший модератор');
    await roles.getByRole('button', { name: 'Сохранить' }).click();
    await page.getByText('Роль обновлена').waitFor();
    moderator = (await rolesOf(groupId)).find((r) => r.id === moderator.id);
    assert.equal(moderator.name, 'Старший модератор');
    await bothThemes(page, 'chat-roles');

    await roles.getByRole('button', { name: /Участник/ }).click();
    await roles.getByRole('button', { name: 'Удалить роль' }).click();
    await page.getByText('Сначала выберите другую роль по умолчанию для новичков').waitFor();
    assert.ok((await rolesOf(groupId)).some((r) => r.name === 'Участник'));
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'Меню' }).click();
    await panel.getByRole('button', { name: 'Изменить' }).first().click();
    await page.getByRole('button', { name: /Разрешения/ }).click();
    const perms = page.getByRole('dialog').filter({ has: page.getByText('Возможности участников') });
    const media = perms.getByRole('checkbox', { name: /Отправка медиа 8\/8/ });
    await media.waitFor();
    await bothThemes(page, 'chat-permissions');
    await media.click({ force: true });
    await perms.getByText('Отправка медиа 0/8').waitFor();
    await perms.getByRole('button', { name: 'Сохранить' }).click();
    await page.getByText('Разрешения сохранены').waitFor();
    const plain = (await rolesOf(groupId)).find((r) => r.name === 'Участник');
    assert.equal(plain.permissions.send_media, false);

    await page.getByRole('button', { name: /Администраторы/ }).click();
    const admins = page.getByRole('dialog').filter({ has: page.getByText('Назначьте модератора') });
    await admins.getByRole('button', { name: /Добавить/ }).click();
    await page.getByRole('dialog', { name: 'Добавить администратора' }).getByRole('button', { name: /Алиса/ }).click();
    await page.getByRole('dialog', { name: 'Назначить роль' }).getByRole('button', { name: 'Старший модератор' }).click();
    await page.getByText('Администратор назначен').waitFor();
    assert.equal((await memberOf(groupId, alice.user.id)).custom_role_id, moderator.id);
    await bothThemes(page, 'chat-admins');
    await admins.getByRole('button', { name: /Алиса/ }).click();
    await page.getByRole('dialog', { name: 'Назначить роль' }).getByRole('button', { name: 'Снять права администратора' }).click();
    await page.getByText('Права сняты').waitFor();
    assert.equal((await memberOf(groupId, alice.user.id)).custom_role_id ?? null, null);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('explains an empty role sheet in a group that has only its built-in roles', async () => {
    const groupId = await newGroup('Без ролей');
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const panel = await openPanel(page, groupId);
    await panel.getByRole('button', { name: 'Изменить' }).first().click();
    await page.getByRole('button', { name: /Администраторы/ }).click();
    const admins = page.getByRole('dialog').filter({ has: page.getByText('Назначьте модератора') });
    await admins.getByRole('button', { name: /Добавить/ }).click();
    await page.getByRole('dialog', { name: 'Добавить администратора' }).getByRole('button', { name: /Алиса/ }).click();
    const sheet = page.getByRole('dialog', { name: 'Назначить роль' });
    await sheet.getByText('Пока нет ролей, которые можно назначить.', { exact: false }).waitFor();
    assert.equal(await sheet.getByRole('button', { name: /Участник|Создатель/ }).count(), 0, 'the built-in roles are not offered');
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('shows the server’s refusal to a member whose right to edit roles was taken meanwhile', async () => {
    const groupId = await newGroup('Лаборатория');
    const editor = await demo.call('POST', `/chats/${groupId}/roles`, { name: 'Редактор ролей', permissions: { manage_roles: true } });
    await demo.call('PATCH', `/chats/${groupId}/members/${bob.user.id}/role`, { role_id: editor.id });
    const { page } = await signedInPage(stack, 'bob', 'bob12345', { theme: 'light' });
    const panel = await openPanel(page, groupId);
    await panel.getByRole('button', { name: 'Редактировать роли' }).click();
    const roles = page.getByRole('dialog').filter({ has: page.getByText('Роли чата') });
    await roles.getByRole('textbox', { name: 'Название роли' }).fill('Своя роль');
    await demo.call('PATCH', `/chats/${groupId}/members/${bob.user.id}/role`, { role_id: null });
    await roles.getByRole('button', { name: 'Создать роль' }).click();
    await page.locator('.toast.error').first().waitFor();
    assert.equal((await rolesOf(groupId)).some((r) => r.name === 'Своя роль'), false);
    assert.equal(await roles.getByRole('textbox', { name: 'Название роли' }).inputValue(), 'Своя роль', 'the typed name stays');
    await page.context().close();
  });
});
