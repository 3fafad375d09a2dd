// A chat of 100,000 messages: the screen opens at its end, scrolling up reveals older messages without moving
// the one being read, and a quote of a message the server cannot find gives up with a notice.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startStack } from './harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage } from './chatSession.js';

let stack;
let bench;
let chatId;
let signedIn;
before(async () => {
  stack = await startStack();
  await stack.server.control('seed', { preset: 'large', chats: 1, messages: 100_000 });
  bench = await restAs(stack, 'bench', 'bench12345');
  chatId = await findChatId(bench, () => true);
  // One sign-in for both tests: the first sync of 100,000 messages is the slow part.
  signedIn = await signedInPage(stack, 'bench', 'bench12345');
  await openChatByAddress(stack, signedIn.page, chatId);
  await signedIn.page.locator('.message-anchor', { hasText: 'Message 99999 in chat 0' }).waitFor({ timeout: 60_000 });
});
after(async () => {
  await signedIn?.context.close();
  await stack?.stop();
});

/** The first message whose bubble shows at the top of the list, and its distance from the list's top edge. */
const firstVisible = (page) =>
  page.evaluate(() => {
    const scroller = document.querySelector('.scroll.messages');
    const top = scroller.getBoundingClientRect().top;
    for (const el of scroller.querySelectorAll('.message-anchor')) {
      const r = el.getBoundingClientRect();
      if (r.bottom > top + 1) return { id: el.dataset.messageId, offset: r.top - top };
    }
    return null;
  });

describe('a long chat', () => {
  it('scrolls to the top with the message being read held in place', async () => {
    const { page, errors } = signedIn;
    const drawn = () => page.locator('.message-anchor').count();
    const before = await drawn();
    assert.ok(before < 500, `only the end is drawn (${before})`);
    for (let round = 0; round < 3; round += 1) {
      const count = await drawn();
      await page.evaluate(() => {
        document.querySelector('.scroll.messages').scrollTop = 0;
      });
      await page.waitForFunction((n) => document.querySelectorAll('.message-anchor').length > n, count);
      const held = await firstVisible(page);
      await page.waitForTimeout(100);
      const now = await page.evaluate(
        (id) => {
          const scroller = document.querySelector('.scroll.messages');
          return document.querySelector(`[data-message-id="${id}"]`).getBoundingClientRect().top - scroller.getBoundingClientRect().top;
        },
        held.id,
      );
      assert.ok(Math.abs(now - held.offset) < 2, `message ${held.id} moved from ${held.offset} to ${now}`);
    }
    assert.ok((await drawn()) > before);
    assert.deepEqual(errors, []);
  });

  it('a quote of a message the server cannot find pages at most 48 times, then says so', async () => {
    const { page, errors } = signedIn;
    const quoting = {
      id: 'm_quoting',
      chat_id: chatId,
      sender_id: bench.user.id,
      text: 'Ответ на потерянное',
      reply_to_id: 'm_lost',
      created_at: new Date().toISOString(),
    };
    await stack.server.control('ws/push', { username: 'bench', type: 'message.new', payload: quoting });
    const quote = page.locator('.message-anchor', { hasText: 'Ответ на потерянное' }).locator('.quote');
    await quote.getByText('Сообщение', { exact: true }).first().waitFor();
    await stack.server.control('requests', undefined, 'DELETE');
    await quote.click();
    await page.getByText('Сообщение ещё не загружено').waitFor({ timeout: 60_000 });
    const { requests } = await stack.server.control(`requests?path=/api/v1/chats/${chatId}/messages`);
    const pages = requests.filter((r) => r.method === 'GET');
    assert.ok(pages.length <= 49, `${pages.length} pages asked for`);
    assert.deepEqual(errors, []);
  });
});
