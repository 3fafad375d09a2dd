// A member who closes the browser during a group call sends no leave: the server drops them with their
// last realtime socket, and the others stop seeing a voice chat nobody is in.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { unexpected } from './harness.js';
import { startCallStack, userPage } from './callPages.js';

const USERS = [
  { username: 'leaver_a', password: 'leaver12345', first_name: 'Алиса', last_name: 'Ушедшая' },
  { username: 'stayer_b', password: 'stayer12345', first_name: 'Борис', last_name: 'Оставшийся' },
];

let stack;
let groupId;

before(async () => {
  stack = await startCallStack({ users: USERS, chats: [{ type: 'group', title: 'Вечерний созвон', members: USERS.map((u) => u.username) }] });
  groupId = stack.seeded.chats[0].id;
});

after(async () => {
  await stack?.stop();
});

test('closing the browser during a group call takes its user out of it for the others', async () => {
  const a = await userPage(stack, USERS[0], groupId);
  const b = await userPage(stack, USERS[1], groupId);
  try {
    await a.page.getByRole('button', { name: 'Позвонить' }).click();
    const card = b.page.getByRole('dialog', { name: 'Алиса Ушедшая' });
    await card.waitFor({ timeout: 8000 });
    await card.getByRole('button', { name: 'Отклонить' }).click();

    // B declined: the group still shows A's running call, in the header's strip and the chat list.
    const strip = b.page.getByRole('button', { name: 'Голосовой чат · 1 участник Войти' });
    const listed = b.page.locator('.preview.call', { hasText: 'Голосовой чат · 1 участник' });
    await strip.waitFor({ timeout: 8000 });
    await listed.waitFor();

    await a.context.close();
    await strip.waitFor({ state: 'detached', timeout: 8000 });
    await listed.waitFor({ state: 'detached', timeout: 8000 });

    // A comes back: the server holds no call for the group any more.
    const back = await userPage(stack, USERS[0], groupId);
    try {
      await back.page.getByRole('button', { name: 'Позвонить' }).waitFor();
      assert.equal(await back.page.getByText(/Голосовой чат/).count(), 0);
    } finally {
      await back.context.close();
    }
    assert.deepEqual(unexpected(b.errors, []), []);
  } finally {
    await a.context.close();
    await b.context.close();
  }
});
