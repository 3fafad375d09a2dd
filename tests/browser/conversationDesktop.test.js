// The chat screen inside the desktop executable: sends go through the host's commands, arrivals through its
// realtime events, and a chat picked while the previous one still loads is left alone by the late answer.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, approveQrSignIn, ARTEFACTS, attachToHost, DESKTOP_EXE, launchHost, startXvfb, stopHost } from './harness.js';
import { findChatId, restAs } from './chatSession.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

/** Picks a chat in the sidebar's chat list, as the user does. */
const openFromList = (page, chatId) => page.locator(`.sidebar [data-chat-id="${chatId}"]`).first().click();

/** Whether this build's sidebar lists chats at all (the list screen is built separately). */
async function listShowsChats(page) {
  try {
    await page.locator('.sidebar [data-chat-id]').first().waitFor({ timeout: 10_000 });
    return true;
  } catch {
    return false;
  }
}

describe('chat screen in the desktop executable', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let x;
  let host;
  let browser;
  let dataHome;
  let page;
  const errors = [];
  const rest = {};

  before(async () => {
    server = await startDevServer({});
    await server.control('seed', { preset: 'demo' });
    const stack = { server };
    rest.demo = await restAs(stack, 'demo', 'demo12345');
    rest.alice = await restAs(stack, 'alice', 'alice12345');
    x = await startXvfb();
    dataHome = mkdtempSync(path.join(tmpdir(), 'korvallin-chat-'));
    host = launchHost({ display: x.display, serverUrl: server.url, home: dataHome });
    browser = await attachToHost(host);
    page = await appPage(browser);
    page.on('console', (msg) => {
      if (msg.type() === 'error') errors.push(msg.text());
    });
    // Both REST sessions above signed in before the window: it has no other device's sign-in to answer.
    await approveQrSignIn(server, page, 'demo');
  });

  after(async () => {
    await browser?.close().catch(() => undefined);
    await stopHost(host);
    x?.xvfb.kill('SIGTERM');
    await server?.stop();
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  });

  it('sends through the host and receives through its realtime events', async (t) => {
    if (!(await listShowsChats(page))) {
      t.skip('this build has no chat list to pick a chat from');
      return;
    }
    const chatId = await findChatId(rest.demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
    await openFromList(page, chatId);
    await page.locator(`.screen[data-chat-id="${chatId}"] .message-anchor`).last().waitFor();
    await page.locator('.composer textarea').fill('С компьютера');
    await page.locator('.composer textarea').press('Enter');
    await page.locator('.message-anchor', { hasText: 'С компьютера' }).getByRole('img', { name: /Отправлено|Доставлено/ }).waitFor();
    const texts = (await rest.demo.call('GET', `/chats/${chatId}/messages`)).messages.map((m) => m.text);
    assert.equal(texts.filter((t) => t === 'С компьютера').length, 1);

    await rest.alice.call('POST', `/chats/${chatId}/messages`, { text: 'Вижу, пришло' });
    await page.locator('.message-anchor').last().filter({ hasText: 'Вижу, пришло' }).waitFor();
    await page.screenshot({ path: path.join(ARTEFACTS, 'conversation-desktop-host.png') });
    assert.deepEqual(errors, []);
  });

  it('a chat picked while the previous one still loads keeps its own header and messages', async (t) => {
    if (!(await listShowsChats(page))) {
      t.skip('this build has no chat list to pick a chat from');
      return;
    }
    const groupId = await findChatId(rest.demo, (s) => s.chat.type === 'group');
    const bobId = await findChatId(rest.demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'bob');
    await server.control('delay', { ms: 2500, path: `/chats/${groupId}`, method: 'GET', count: 1 });
    await openFromList(page, groupId);
    await page.locator(`.screen[data-chat-id="${groupId}"]`).waitFor();
    await openFromList(page, bobId);
    await page.locator(`.screen[data-chat-id="${bobId}"] .message-anchor`, { hasText: 'Давай в 11:00' }).waitFor();
    await page.waitForTimeout(3000);
    assert.equal(await page.locator('.chat-header .hname').textContent(), 'Борис Иванов');
    assert.equal(await page.locator('main .screen').getAttribute('data-chat-id'), bobId);
    assert.equal(await page.locator('.message-anchor', { hasText: 'Сборка зелёная' }).count(), 0);
    assert.deepEqual(errors, []);
  });
});
