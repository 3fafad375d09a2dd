// Web mode, one account on two pages and its peer: reading a chat on one page clears its unread count on the other
// at once, and a message that arrives while the reader is scrolled up stays unread, for the sender and in both
// lists, until it comes into view.
import { after, before, describe, it } from 'node:test';
import { api, login } from '../../tools/devserver/testing/client.js';
import { approveQrSignIn, fileStack, openPage, startSettled, waitUntil } from './harness.js';
import { chatRow } from './chatSession.js';

const stack = fileStack();

describe('one account reading on two pages', () => {
  let reader;
  let other;
  let alice;

  before(async () => {
    reader = await openPage(stack);
    await approveQrSignIn(stack.server, reader.page, 'demo');
    // The other page's sign-in during the reader's start would raise a new-login alert over the reader's list.
    await startSettled(reader.page);
    other = await openPage(stack);
    await approveQrSignIn(stack.server, other.page, 'demo');
    alice = (await login(stack.server.url, 'alice', 'alice12345')).tokens.access_token;
  });
  after(async () => {
    await reader?.context.close();
    await other?.context.close();
  });

  const bubble = (page, text) => page.locator('.message-anchor', { hasText: text });
  const unreadBadge = (page, title) => chatRow(page, title).getByLabel(/Непрочитанные/);
  const chatOf = async (match) => (await api(stack.server.url, 'GET', '/chats', { token: alice })).body.chats.find(match).chat.id;
  const send = async (chatId, text) =>
    (await api(stack.server.url, 'POST', `/chats/${chatId}/messages`, { token: alice, body: { text } })).body;
  const statusForAlice = async (chatId, messageId) => {
    const { body } = await api(stack.server.url, 'GET', `/chats/${chatId}/messages?limit=20`, { token: alice });
    return body.messages.find((m) => m.id === messageId)?.send_status;
  };

  it("clears the chat's count on the other page once one page reads it", async () => {
    const direct = await chatOf((s) => s.chat.type === 'direct' && s.peer?.username === 'demo');
    await send(direct, 'Ты тут?');
    await unreadBadge(other.page, 'Алиса').waitFor();
    await unreadBadge(reader.page, 'Алиса').waitFor();

    await chatRow(reader.page, 'Алиса').click();
    await bubble(reader.page, 'Ты тут?').waitFor();
    await unreadBadge(reader.page, 'Алиса').waitFor({ state: 'detached' });
    await unreadBadge(other.page, 'Алиса').waitFor({ state: 'detached' });
  });

  it('leaves a message that arrives above the view unread until the reader scrolls to it', async () => {
    const title = 'История проекта';
    const long = await chatOf((s) => s.chat.title === title);
    await chatRow(reader.page, title).click();
    await reader.page.locator('.message-anchor').last().waitFor();
    await unreadBadge(reader.page, title).waitFor({ state: 'detached' });
    await unreadBadge(other.page, title).waitFor({ state: 'detached' });
    const list = reader.page.locator('.scroll.messages');
    // Away from the end, and still there two frames on: the list has taken in the scroll (and any heights it learnt).
    const scrolledUp = () =>
      list.evaluate(
        (el) =>
          new Promise((resolve) => {
            el.scrollTop = el.scrollHeight - el.clientHeight - 2000;
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(el.scrollHeight - el.scrollTop - el.clientHeight > 1000)));
          }),
      );
    await waitUntil(scrolledUp, 'scrolled away from the end');

    const message = await send(long, 'Пока вы читали выше');
    await unreadBadge(reader.page, title).waitFor();
    await unreadBadge(other.page, title).waitFor();
    await waitUntil(async () => (await statusForAlice(long, message.id)) === 'delivered', 'delivered to the reader');

    await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await waitUntil(async () => (await statusForAlice(long, message.id)) === 'read', 'read once in view');
    await unreadBadge(reader.page, title).waitFor({ state: 'detached' });
    await unreadBadge(other.page, title).waitFor({ state: 'detached' });
  });
});
