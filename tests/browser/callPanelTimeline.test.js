// The call panel above an open chat takes room from the timeline: a reader at the end stays at the end when
// the panel appears or goes away, a reader scrolled up keeps the message they were reading.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { animationsSettled, frame, unexpected, waitUntil } from './harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage } from './chatSession.js';
import { dock, startCallStack } from './callPages.js';

let stack;
let savedChat;

before(async () => {
  stack = await startCallStack({ preset: 'demo' });
  const demo = await restAs(stack, 'demo', 'demo12345');
  savedChat = await findChatId(demo, (s) => s.chat.type === 'saved');
  for (let i = 1; i <= 40; i += 1) await demo.call('POST', `/chats/${savedChat}/messages`, { text: `Заметка ${i}`, reply_to_id: null });
});

after(async () => {
  await stack?.stop();
});

const timeline = (page) => page.locator(`.screen[data-chat-id="${savedChat}"] .scroll.messages`);

/** How far the timeline is from its end, and the first message whose top is in view. */
const reading = (page) =>
  timeline(page).evaluate((el) => {
    const top = el.getBoundingClientRect().top;
    const first = [...el.querySelectorAll('[data-message-id]')].find((m) => m.getBoundingClientRect().bottom > top + 1);
    return { fromEnd: el.scrollHeight - el.scrollTop - el.clientHeight, first: first?.getAttribute('data-message-id') ?? '' };
  });

async function atEnd(page, what) {
  await waitUntil(async () => (await reading(page)).fromEnd < 2, what);
}

async function minimise(page) {
  await dock(page).getByRole('button', { name: 'Свернуть звонок' }).click();
  await dock(page).waitFor({ state: 'detached' });
}

async function restore(page) {
  await page.getByRole('group', { name: 'Управление звонком' }).getByRole('button', { name: 'Развернуть звонок' }).first().click();
  await dock(page).waitFor();
}

test('the call panel appearing and going away keeps the end of the chat in view, and a scrolled-up reader in place', async () => {
  const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345');
  try {
    await openChatByAddress(stack, page, savedChat);
    await timeline(page).getByText('Заметка 40', { exact: true }).waitFor();
    await atEnd(page, 'the chat opens at its end');

    // The mock group call of the developer page stands in for a call; its panel docks above the chat.
    await frame(page).getByRole('button', { name: 'Настройки' }).click();
    const nav = page.getByRole('complementary', { name: 'Разделы настроек' });
    for (let i = 0; i < 7; i += 1) await nav.getByRole('button', { name: /Версия/ }).click();
    await nav.getByRole('button', { name: 'Для разработчиков' }).click();
    await page.getByRole('button', { name: /Тест группового/ }).click();
    await dock(page).waitFor();
    await minimise(page);
    await frame(page).getByRole('button', { name: 'Чаты' }).click();
    await page.getByRole('button', { name: /Избранное/ }).first().click();
    await timeline(page).waitFor();
    await atEnd(page, 'the chat opens at its end');

    await restore(page);
    await atEnd(page, 'at the end with the panel shown');
    await minimise(page);
    await atEnd(page, 'at the end with the panel gone');

    await timeline(page).evaluate((el) => (el.scrollTop = el.scrollHeight / 3));
    const before = await reading(page);
    await restore(page);
    await animationsSettled(page);
    assert.equal((await reading(page)).first, before.first, 'the panel appearing keeps the reader on their message');
    await minimise(page);
    await animationsSettled(page);
    assert.equal((await reading(page)).first, before.first, 'the panel going away keeps the reader on their message');

    await restore(page);
    await page.getByRole('button', { name: 'End call' }).click();
    assert.deepEqual(unexpected(errors, []), []);
  } finally {
    await context.close();
  }
});
