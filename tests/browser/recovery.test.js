// A server that fails for a while in web mode: sends wait with their clock mark and go out by themselves once it
// answers, while the realtime socket stays up; a reload while the token renewal fails keeps the session, shows the
// link connecting and fills the chat list when the server recovers. Nothing is shown or stored twice.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, frame, waitUntil } from './harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage } from './chatSession.js';

let demo;
let directId;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
});

const field = (page) => page.locator('.composer textarea');
const bubbleWith = (page, text) => page.locator('.message-anchor').filter({ hasText: text });
const serverTexts = async (chatId) => (await demo.call('GET', `/chats/${chatId}/messages?limit=200`)).messages.map((m) => m.text);
const posts = async (chatId) =>
  (await stack.server.control(`requests?path=/api/v1/chats/${chatId}/messages`)).requests.filter((r) => r.method === 'POST').length;
const socketsOf = async (userId) => (await stack.server.control('ws')).connections.filter((c) => c.user_id === userId).length;
const socketOpens = async () => (await stack.server.control('requests?path=/api/v1/ws')).requests.length;
const clearFaults = () => stack.server.control('faults', undefined, 'DELETE');
// Failed loads while the server drops or refuses requests are the state under test.
const failureNoise = (e) => /ERR_EMPTY_RESPONSE|ERR_CONNECTION|Failed to load resource|\((50\d|200|401) |HTTP Authentication failed|HTTP 50\d|session refresh failed|Нет связи|Сервер не отвечает/.test(e);

describe('a server that drops every request while the socket stays up', () => {
  it('a message sent meanwhile waits with its clock mark and goes out once by itself', async () => {
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345');
    await openChatByAddress(stack, page, directId);
    await waitUntil(async () => (await socketsOf(demo.user.id)) > 0, 'the page\'s socket');
    const opensBefore = await socketOpens();

    await stack.server.control('fail', { mode: 'drop', persist: true, path: '/api/v1/*' });
    await field(page).fill('Пока сервер молчит');
    await field(page).press('Enter');
    await bubbleWith(page, 'Пока сервер молчит').getByRole('img', { name: 'Отправляется' }).waitFor();
    // The first send and at least one retry met the dropped connection.
    const postsBefore = await posts(directId);
    await waitUntil(async () => (await posts(directId)) >= postsBefore + 1, 'a retry while the server drops requests');
    await clearFaults();

    await bubbleWith(page, 'Пока сервер молчит').getByRole('img', { name: /Отправлено|Доставлено/ }).waitFor({ timeout: 30_000 });
    assert.equal((await serverTexts(directId)).filter((t) => t === 'Пока сервер молчит').length, 1);
    assert.equal(await bubbleWith(page, 'Пока сервер молчит').count(), 1);
    assert.equal(await socketOpens(), opensBefore, 'the socket stayed up: no reconnect carried the send');
    assert.deepEqual(errors.filter((e) => !failureNoise(e)), []);
    await context.close();
  });
});

describe('a send whose reply was lost after the server took it', () => {
  it('shows once, and its retry adds nothing on the server', async () => {
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345');
    await openChatByAddress(stack, page, directId);
    const text = 'Ответ сервера потерялся';
    await stack.server.control('fail', { status: 504, after: true, method: 'POST', path: `/api/v1/chats/${directId}/messages` });
    const postsBefore = await posts(directId);
    await field(page).fill(text);
    await field(page).press('Enter');
    // The first attempt, then the retry of the queued copy.
    await waitUntil(async () => (await posts(directId)) >= postsBefore + 2, 'the retry of the unanswered send');
    await bubbleWith(page, text).getByRole('img', { name: /Отправлено|Доставлено/ }).waitFor();
    assert.equal(await bubbleWith(page, text).count(), 1);
    assert.equal((await serverTexts(directId)).filter((t) => t === text).length, 1);
    assert.deepEqual(errors.filter((e) => !failureNoise(e)), []);
    await context.close();
  });
});

/** Runs in the page from its first script: notes whether the empty-list text ever showed and the badge's words. */
function watchStartScreen() {
  const shown = { emptyList: false, badges: [] };
  window.__startScreen = shown;
  const look = () => {
    if ([...document.querySelectorAll('.empty p')].some((p) => p.textContent === 'Нет чатов')) shown.emptyList = true;
    const badge = document.querySelector('[role="status"][aria-live="polite"]')?.textContent?.trim();
    if (badge && shown.badges.at(-1) !== badge) shown.badges.push(badge);
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
}

describe('a reload while the token renewal fails', () => {
  const faults = [
    ['a 500', { status: 500 }],
    ['a 503', { status: 503 }],
    ['a dropped connection', { mode: 'drop' }],
    ['a 200 with a broken body', { status: 200, body: 'not json', content_type: 'application/json' }],
  ];
  for (const [name, fault] of faults) {
    it(`${name}: the session stays, the link shows connecting, and the list fills once the server answers`, async () => {
      const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345');
      await page.locator('[data-chat-id]').first().waitFor();
      await stack.server.control('tokens/expire', { username: 'demo' });
      await stack.server.control('fail', { ...fault, persist: true, path: '/api/v1/auth/refresh' });
      const renewals = async () => (await stack.server.control('requests?path=/api/v1/auth/refresh')).requests.length;
      const renewalsBefore = await renewals();

      await context.addInitScript(watchStartScreen);
      await page.reload();
      await frame(page).waitFor();
      await page.getByRole('status').filter({ hasText: 'Соединение' }).waitFor();
      assert.equal(await page.locator('[data-chat-id]').count(), 0);
      const renewalsConnecting = await renewals();
      // The start tries again by itself while the renewal keeps failing.
      await waitUntil(async () => (await renewals()) >= renewalsBefore + 2, 'a second renewal');
      assert.ok(await page.evaluate(() => localStorage.getItem('brenvask.web.tokens')), 'the stored session is kept');
      // A list never read is not an empty one, and a try after the link showed connecting is still the link connecting.
      await waitUntil(async () => (await renewals()) > renewalsConnecting, 'a try after the link showed connecting');
      const shown = await page.evaluate(() => window.__startScreen);
      assert.equal(shown.emptyList, false, 'no "Нет чатов" for a list not read');
      assert.deepEqual(shown.badges.slice(shown.badges.indexOf('Соединение...')), ['Соединение...']);

      await clearFaults();
      await page.locator('[data-chat-id]').first().waitFor({ timeout: 30_000 });
      await page.getByRole('status').filter({ hasText: 'Соединение' }).waitFor({ state: 'detached' });
      assert.equal(await page.getByRole('heading', { name: 'Вход на компьютер' }).count(), 0);
      assert.deepEqual(errors.filter((e) => !failureNoise(e)), []);
      await context.close();
    });
  }
});
