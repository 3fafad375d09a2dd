// Leaving a group from its profile panel in web mode: a member is asked first, its owner deletes it (so no group is
// left that nobody can manage), and both land in the chat list; Escape closes the topmost of the nested dialogs.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, signInAs, unexpected } from './harness.js';
import { chatRow, seedAccount } from './chatSession.js';

const stack = fileStack();


const chatTitles = async (acc) => (await acc.as('GET', '/chats')).body.chats.map((s) => s.chat.title);

async function openPanel(page, title) {
  await chatRow(page, title).click();
  await page.getByRole('button', { name: 'Меню' }).click();
  const panel = page.getByTestId('chat-profile-panel');
  await panel.waitFor();
  return panel;
}

/** The chat list, with no chat screen, creation form or dialog left over. */
async function atChatList(page) {
  await page.getByText('Выберите чат слева, чтобы начать переписку.').waitFor();
  assert.equal(await page.getByRole('dialog').count(), 0);
}

// The chat screen asks once about a chat that leaves the list while it is open; the server no longer knows it.
const GONE = [404];

describe('leaving a group', () => {
  it('a member is asked first, leaves and lands in the chat list', async () => {
    const acc = await seedAccount(stack, 'lera', [['gosha', 'Гоша']], (me) => [
      { type: 'group', title: 'Чужой кружок', members: ['gosha', me], messages: [{ from: 'gosha', text: 'Привет' }] },
    ]);
    const { page, context, errors } = await signInAs(stack, 'lera');
    const panel = await openPanel(page, 'Чужой кружок');
    await panel.getByRole('button', { name: 'Выйти из группы' }).click();
    const confirm = page.getByRole('dialog', { name: 'Покинуть группу' });
    await confirm.getByText('Вы уверены, что хотите покинуть группу?').waitFor();
    assert.ok((await chatTitles(acc)).includes('Чужой кружок'), 'nothing is left before the answer');
    await confirm.getByRole('button', { name: 'Покинуть' }).click();
    await page.getByText('Вы вышли из группы').waitFor();
    await atChatList(page);
    await chatRow(page, 'Чужой кружок').waitFor({ state: 'detached' });
    assert.ok(!(await chatTitles(acc)).includes('Чужой кружок'));
    assert.deepEqual(unexpected(errors, GONE), []);
    await context.close();
  });

  it('the owner of a group just created deletes it on leaving, and the creation form does not come back', async () => {
    const acc = await seedAccount(stack, 'mila', [['petya', 'Петя']], () => []);
    const { page, context, errors } = await signInAs(stack, 'mila');
    await page.getByRole('button', { name: 'Создать' }).click();
    await page.getByRole('menuitem', { name: 'Создать группу' }).click();
    const form = page.getByRole('dialog', { name: 'Новая группа' });
    await form.getByRole('textbox', { name: 'Название группы' }).fill('Своя группа');
    await form.getByRole('textbox', { name: 'Username' }).fill('mila_own');
    await form.getByRole('button', { name: 'Создать группу' }).click();
    await form.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Меню' }).click();
    const panel = page.getByTestId('chat-profile-panel');
    assert.equal(await panel.getByRole('button', { name: 'Выйти из группы' }).count(), 0);
    await panel.getByRole('button', { name: 'Удалить и покинуть группу' }).click();
    const confirm = page.getByRole('dialog', { name: 'Удалить группу' });
    await confirm.getByText('Вы уверены, что хотите удалить группу?').waitFor();
    await confirm.getByRole('button', { name: 'Удалить' }).click();
    await page.getByText('Группа удалена').waitFor();
    await atChatList(page);
    assert.ok(!(await chatTitles(acc)).includes('Своя группа'));
    assert.deepEqual(unexpected(errors, GONE), []);
    await context.close();
  });
});

describe('Escape over nested dialogs', () => {
  it('closes the role picker over the panel, then the panel; the type sheet over the chat settings, then each screen', async () => {
    const acc = await seedAccount(stack, 'nina', [['oleg', 'Олег']], (me) => [
      { type: 'group', title: 'Клуб', members: [me, 'oleg'], messages: [{ from: 'oleg', text: 'Здравствуйте' }] },
    ]);
    await acc.as('POST', `/chats/${acc.chatId('Клуб')}/roles`, { name: 'Редактор', permissions: { color: '#22c55e' } });
    const { page, context, errors } = await signInAs(stack, 'nina');
    const panel = await openPanel(page, 'Клуб');
    const menuButton = panel.getByTestId('member-row').filter({ hasText: 'Олег' }).getByRole('button', { name: 'Действия участника' });
    await menuButton.click();
    await page.getByRole('button', { name: 'Изменить роль' }).click();
    const picker = page.getByRole('dialog', { name: 'Выберите роль' });
    await picker.waitFor();
    await page.getByRole('dialog', { name: 'Участник' }).waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
    assert.ok(await panel.isVisible(), 'the panel stays under the picker');
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Действия участника');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });

    // The type sheet over the settings shown in the "Изменить" dialog, then the settings, then the dialog.
    await page.getByRole('button', { name: 'Меню' }).click();
    await panel.getByRole('button', { name: 'Изменить' }).first().click();
    await page.getByRole('dialog', { name: 'Изменить' }).getByRole('button', { name: /Тип группы/ }).click();
    const settings = page.getByRole('dialog', { name: 'Настройки чата' });
    await settings.getByRole('button', { name: /Тип группы/ }).click();
    const typeSheet = page.getByRole('dialog', { name: 'Тип группы' });
    await typeSheet.waitFor();
    await page.keyboard.press('Escape');
    await typeSheet.waitFor({ state: 'detached' });
    assert.ok(await settings.isVisible(), 'the settings stay under the type sheet');
    await page.keyboard.press('Escape');
    const edit = page.getByRole('dialog', { name: 'Изменить' });
    await edit.getByRole('button', { name: 'Удалить и покинуть группу' }).waitFor();
    await page.keyboard.press('Escape');
    await edit.waitFor({ state: 'detached' });
    assert.ok((await chatTitles(acc)).includes('Клуб'));
    assert.deepEqual(errors, []);
    await context.close();
  });
});
