// The desktop window and read receipts: a message from the peer into the open chat while the window has lost the
// focus, or is minimised, stays unread for its sender, and counts in the chat list, until the window is in front
// again.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { api, login } from '../../tools/devserver/testing/client.js';
import { appPage, approveQrSignIn, DESKTOP_EXE, startDesktop, waitUntil } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb') && existsSync('/usr/bin/xdotool');

describe('read receipts of the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE}, Xvfb or xdotool` }, () => {
  let desktop;
  let page;
  let alice;
  let chatId;
  let appWindow;

  const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: desktop.x.display } }).toString().trim();
  const rootWindow = () => xdotool('search', '--maxdepth', '0', '--name', '');
  // What the host last told the page of its window, recorded from sign-in on.
  const recordActivity = () =>
    page.evaluate(() => window.__KORVALLIN_IPC__.listen('window_activity', (p) => (window.__lastActivity = p?.active)));
  const activity = (want) => page.waitForFunction((w) => window.__lastActivity === w, want, { timeout: 10_000 });
  const statusForAlice = async (messageId) => {
    const { body } = await api(desktop.server.url, 'GET', `/chats/${chatId}/messages?limit=20`, { token: alice });
    return body.messages.find((m) => m.id === messageId)?.send_status;
  };
  const send = async (text) => (await api(desktop.server.url, 'POST', `/chats/${chatId}/messages`, { token: alice, body: { text } })).body;
  const aliceRow = () => page.getByRole('list', { name: 'Чаты' }).getByRole('listitem').filter({ hasText: 'Алиса' });

  before(async () => {
    desktop = await startDesktop({ seed: 'demo' });
    page = await appPage(desktop.browser);
    await recordActivity();
    await approveQrSignIn(desktop.server, page, 'demo');
    alice = (await login(desktop.server.url, 'alice', 'alice12345')).tokens.access_token;
    const { body } = await api(desktop.server.url, 'GET', '/chats', { token: alice });
    chatId = body.chats.find((s) => s.chat.type === 'direct' && s.peer?.username === 'demo').chat.id;
    appWindow = xdotool('getwindowfocus');
    await aliceRow().click();
    await page.locator('.message-anchor', { hasText: 'Жду!' }).waitFor();
  });

  after(() => desktop?.stop());

  // Away: the window loses the focus or is taken off the screen; back: it is shown and focused again.
  const ways = [
    ['unfocused', () => xdotool('windowfocus', rootWindow()), () => xdotool('windowfocus', appWindow)],
    // Without a window manager, minimising is what it does at the X level: the window is unmapped.
    [
      'minimised',
      () => xdotool('windowunmap', '--sync', appWindow),
      () => {
        xdotool('windowmap', '--sync', appWindow);
        xdotool('windowfocus', appWindow);
      },
    ],
  ];

  for (const [name, away, back] of ways) {
    it(`leaves a message unread while the window is ${name}, and reads it once the window is back`, async () => {
      away();
      await activity(false);

      const message = await send(`Пока окно ${name}`);
      await page.locator('.message-anchor', { hasText: `Пока окно ${name}` }).waitFor({ state: 'attached' });
      await waitUntil(async () => (await statusForAlice(message.id)) === 'delivered', 'delivered to the window');
      assert.equal(await statusForAlice(message.id), 'delivered');
      await aliceRow().getByLabel('Непрочитанные: 1').waitFor();

      back();
      await activity(true);
      await waitUntil(async () => (await statusForAlice(message.id)) === 'read', 'read once the window is back');
      await aliceRow().getByLabel(/Непрочитанные/).waitFor({ state: 'detached' });
    });
  }
});
