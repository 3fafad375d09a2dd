// The call screens of a phone's browser (the narrow layout): no ringing card, the overlay itself rings
// with decline and accept; a minimised call leaves the chip, which brings the overlay back.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ANDROID_PHONE, unexpected } from './harness.js';
import { dock, grows, inboundAudio, shots, startCallStack, userPage } from './callPages.js';

const USERS = [
  { username: 'desk_a', password: 'desk12345', first_name: 'Анна', last_name: 'Настольная' },
  { username: 'phone_b', password: 'phone12345', first_name: 'Борис', last_name: 'Мобильный' },
];

let stack;
let directId;

before(async () => {
  stack = await startCallStack({ users: USERS, chats: [{ type: 'direct', members: USERS.map((u) => u.username) }] });
  directId = stack.seeded.chats[0].id;
});

after(async () => {
  await stack?.stop();
});

test('a phone answers in the overlay, minimises to the chip, comes back through it and hangs up', async () => {
  const a = await userPage(stack, USERS[0], directId);
  const b = await userPage(stack, USERS[1], directId, ANDROID_PHONE);
  try {
    await a.page.getByRole('button', { name: 'Позвонить' }).click();
    const ringing = dock(b.page);
    await ringing.getByText('Входящий звонок').waitFor({ timeout: 8000 });
    assert.equal(await b.page.getByRole('dialog', { name: 'Анна Настольная' }).count(), 0, 'a phone shows no ringing card');
    await shots(b.page, 'phone-incoming');
    await ringing.getByRole('button', { name: 'Accept call' }).click();

    for (const side of [a, b]) {
      await dock(side.page).getByText(/^\d\d:\d\d$/).waitFor({ timeout: 20_000 });
      assert.equal(await dock(side.page).locator('.tile:not(.screen-tile)').count(), 2);
      await grows(() => inboundAudio(side.page), 'inbound audio');
    }
    await shots(b.page, 'phone-call');

    await dock(b.page).getByRole('button', { name: 'Свернуть звонок' }).click();
    await dock(b.page).waitFor({ state: 'detached' });
    const chip = b.page.getByRole('button', { name: 'Вернуться к звонку' });
    await chip.waitFor();
    assert.match(await chip.textContent(), /Анна Настольная\s*Идёт звонок · \d\d:\d\d/);
    await shots(b.page, 'chip');

    await chip.click();
    await dock(b.page).getByText(/^\d\d:\d\d$/).waitFor();
    assert.equal(await chip.count(), 0);
    await b.page.locator(`.screen[data-chat-id="${directId}"]`).waitFor();

    await dock(b.page).getByRole('button', { name: 'End call' }).click();
    for (const side of [a, b]) await dock(side.page).waitFor({ state: 'detached', timeout: 15_000 });
    assert.equal(await chip.count(), 0);
    for (const side of [a, b]) assert.deepEqual(unexpected(side.errors, []), []);
  } finally {
    await a.context.close();
    await b.context.close();
  }
});
