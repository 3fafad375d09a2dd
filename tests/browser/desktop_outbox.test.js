// The desktop window's queued sends: a message sent while the server answers 503 waits with its clock mark and
// goes out by itself through the host's outbox once the server answers, with the realtime socket up throughout.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { api, login } from '../../tools/devserver/testing/client.js';
import { appPage, approveQrSignIn, DESKTOP_EXE, startDesktop, waitUntil } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('the desktop outbox against a failing server', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop({ seed: 'demo' });
  });
  after(() => desktop?.stop());

  it('retries a send on its own and shows it once', async () => {
    const { server, browser } = desktop;
    // Signed in before the window: a sign-in elsewhere during the window's start would raise a new-login alert
    // over its chat list.
    const demo = await login(server.url, 'demo', 'demo12345');
    const page = await appPage(browser);
    await approveQrSignIn(server, page, 'demo');
    await waitUntil(async () => (await server.control('ws')).connections.length === 1, 'the window\'s socket');
    const { body: list } = await api(server.url, 'GET', '/chats', { token: demo.tokens.access_token });
    const chatId = list.chats.find((s) => s.chat.type === 'direct' && s.peer?.username === 'alice').chat.id;
    const path = `/api/v1/chats/${chatId}/messages`;
    const posts = async () => (await server.control(`requests?path=${path}`)).requests.filter((r) => r.method === 'POST').length;
    const socketOpens = async () => (await server.control('requests?path=/api/v1/ws')).requests.length;

    await page.locator(`[data-chat-id="${chatId}"]`).first().click();
    await page.locator(`.screen[data-chat-id="${chatId}"]`).waitFor();
    const opens = await socketOpens();
    await server.control('fail', { status: 503, persist: true, method: 'POST', path });
    const text = 'Через очередь хоста';
    await page.locator('.composer textarea').fill(text);
    await page.locator('.composer textarea').press('Enter');
    const bubble = page.locator('.message-anchor').filter({ hasText: text });
    await bubble.getByRole('img', { name: 'Отправляется' }).waitFor();
    await waitUntil(async () => (await posts()) >= 2, 'a retry through the host\'s outbox');
    await server.control('faults', undefined, 'DELETE');

    await bubble.getByRole('img', { name: /Отправлено|Доставлено/ }).waitFor({ timeout: 30_000 });
    const { body: history } = await api(server.url, 'GET', `/chats/${chatId}/messages?limit=200`, { token: demo.tokens.access_token });
    assert.equal(history.messages.filter((m) => m.text === text).length, 1);
    assert.equal(await bubble.count(), 1);
    assert.equal(await socketOpens(), opens, 'no reconnect carried the send');
  });
});
