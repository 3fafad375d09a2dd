// The web page with its access token expired: a renewal that the server carried out but whose reply was lost (the
// connection dropped, or a gateway answered 502 after the server acted) keeps the session; the page's next renewal,
// with the refresh token it still holds, gets a pair that works. A renewal the server refuses still signs out.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, waitUntil } from './harness.js';
import { openChatByAddress, seedAccount, signedInPage } from './chatSession.js';
import { peerClient } from './reconnectGap.js';

const stack = fileStack();
const SESSION_ENDED = 'Сеанс завершён. Войдите снова.';

const storedTokens = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('brenvask.web.tokens') ?? 'null'));
const renewals = async () => (await stack.server.control('requests?path=/api/v1/auth/refresh')).requests.length;
// Requests failed on purpose, and the 401s of the expired token, are the state under test.
const expected = (e) => /Failed to load resource|ERR_EMPTY_RESPONSE|ERR_CONNECTION|\((401|502) |HTTP 502|session refresh failed|Нет связи/.test(e);

/** A fresh account in a direct chat with its peer, signed in with the chat open, its access token expired. */
async function expiredSession(name) {
  const peer = `${name}_peer`;
  const seeded = await seedAccount(stack, name, [[peer, 'Собеседник']], (me) => [
    { type: 'direct', members: [me, peer], messages: [{ from: peer, text: `${name}: привет` }] },
  ]);
  const chatId = seeded.chats[0].id;
  const signedIn = await signedInPage(stack, name, `${name}12345`);
  await openChatByAddress(stack, signedIn.page, chatId);
  await signedIn.page.locator('.message-anchor', { hasText: `${name}: привет` }).waitFor();
  await stack.server.control('tokens/expire', { username: name });
  const asPeer = await peerClient(stack.server, peer);
  const sent = async (text) => (await asPeer('GET', `/chats/${chatId}/messages`)).messages.some((m) => m.text === text);
  const send = async (text) => {
    await signedIn.page.locator('.composer textarea').fill(text);
    await signedIn.page.locator('.composer textarea').press('Enter');
  };
  return { ...signedIn, send, sent, before: await storedTokens(signedIn.page) };
}

describe('a renewal whose reply was lost', () => {
  const faults = [
    ['a dropped connection', 'lost_drop', { mode: 'drop' }],
    ['a 502 from the gateway', 'lost_gateway', { status: 502 }],
  ];
  for (const [name, user, fault] of faults) {
    it(`${name} after the server renewed: the session stays and the message goes out`, async () => {
      const t = await expiredSession(user);
      const asked = await renewals();
      await stack.server.control('fail', { ...fault, after: true, path: '/api/v1/auth/refresh' });
      const text = `${user}: после потерянного ответа`;
      await t.send(text);
      await waitUntil(() => t.sent(text), 'the message on the server', 30_000);
      assert.ok((await renewals()) >= asked + 2, 'a second renewal after the lost one');
      const now = await storedTokens(t.page);
      assert.notEqual(now?.refresh_token, t.before.refresh_token, 'the pair the server answered is stored');
      assert.equal(await t.page.getByText(SESSION_ENDED).count(), 0);
      await t.page.locator('.message-anchor', { hasText: text }).getByRole('img', { name: 'Отправляется' }).waitFor({ state: 'detached' });
      assert.deepEqual(t.errors.filter((e) => !expected(e)), []);
      await t.context.close();
    });
  }

  it('a renewal the server refuses still signs the page out', async () => {
    const t = await expiredSession('lost_refused');
    await stack.server.control('fail', { status: 401, path: '/api/v1/auth/refresh' });
    await t.send('lost_refused: не уйдёт');
    await t.page.getByText(SESSION_ENDED).waitFor();
    assert.equal(await storedTokens(t.page), null);
    await t.context.close();
  });
});
