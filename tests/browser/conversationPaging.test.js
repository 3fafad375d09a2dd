// A chat of 100,000 messages: a quote of a message the server cannot find gives up with a notice.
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
  signedIn = await signedInPage(stack, 'bench', 'bench12345');
  await openChatByAddress(stack, signedIn.page, chatId);
  await signedIn.page.locator('.message-anchor', { hasText: 'Message 99999 in chat 0' }).waitFor({ timeout: 60_000 });
});
after(async () => {
  await signedIn?.context.close();
  await stack?.stop();
});

describe('a long chat', () => {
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
