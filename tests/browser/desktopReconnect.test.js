// The desktop window's open chat after its realtime link was cut, and after the fake server restarted from its state
// file: what the peer wrote meanwhile shows in order, once each, without the chat being opened again; the host's
// cache keeps it, so a start without the server shows it too, also in a chat that was not open; a chat deleted
// meanwhile leaves the list and the cache.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, approveQrSignIn, attachToHost, DESKTOP_EXE, frame, launchHost, startXvfb, stopHost, waitUntil } from './harness.js';
import { cutSocket, expectTextsOnce, peerClient, peerWrites, socketsOf, timelineTexts } from './reconnectGap.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('the desktop window after a reconnect', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  const home = mkdtempSync(path.join(tmpdir(), 'korvallin-reconnect-'));
  const stateFile = path.join(home, 'devserver-state.json');
  let server;
  let port;
  let x;
  let host;
  let browser;
  let page;
  let me;
  let directId;
  let groupId;
  let busyId;
  let doomedId;
  const directTexts = [];
  const groupTexts = [];

  // The page's log as the host keeps it.
  const diagnostics = () => {
    const dir = path.join(home, 'com.korvallin.app', 'diagnostics');
    return existsSync(dir) ? readdirSync(dir).map((f) => readFileSync(path.join(dir, f), 'utf8')).join('\n') : '';
  };
  const startHost = async () => {
    host = launchHost({ display: x.display, serverUrl: server.url, home });
    browser = await attachToHost(host);
    page = await appPage(browser);
  };
  const stopWindow = async () => {
    await browser?.close().catch(() => undefined);
    await stopHost(host);
  };
  const openChat = async (chatId, lastText) => {
    await page.locator(`.row[data-chat-id="${chatId}"]`).first().click();
    await page.locator(`.screen[data-chat-id="${chatId}"]`).waitFor();
    await page.locator('.message-anchor', { hasText: lastText }).waitFor();
  };
  const peerWritesBoth = async (round) => {
    const direct = [1, 2, 3].map((n) => `${round}: ${n}-е в разрыве`);
    await peerWrites(server, 'dana_peer', directId, direct);
    await peerWrites(server, 'dana_peer', groupId, [`${round}: в группе`]);
    directTexts.push(...direct);
    groupTexts.push(`${round}: в группе`);
  };

  before(async () => {
    server = await startDevServer({ stateFile });
    port = Number(new URL(server.url).port);
    const seeded = await server.control('seed', {
      users: [
        { username: 'dana', password: 'dana12345', first_name: 'Дана' },
        { username: 'dana_peer', password: 'dana_peer12345', first_name: 'Собеседник' },
        { username: 'dana_busy', password: 'dana_busy12345', first_name: 'Болтун' },
      ],
      chats: [
        { type: 'direct', members: ['dana', 'dana_peer'], messages: [{ from: 'dana_peer', text: 'начало' }, { from: 'dana', text: 'ответ' }] },
        { type: 'group', title: 'Группа в разрыве', members: ['dana', 'dana_peer'], messages: [{ from: 'dana_peer', text: 'группа: начало' }] },
        { type: 'direct', members: ['dana', 'dana_busy'], messages: [{ from: 'dana_busy', text: 'болтун: начало' }] },
        { type: 'group', title: 'Удалят в разрыве', members: ['dana_peer', 'dana'], messages: [{ from: 'dana_peer', text: 'скоро удалят' }] },
      ],
    });
    me = seeded.users.dana;
    const direct = seeded.chats.filter((c) => c.type === 'direct');
    [directId, busyId, groupId] = [direct[0].id, direct[1].id, seeded.chats.find((c) => c.type === 'group').id];
    doomedId = seeded.chats.find((c) => c.title === 'Удалят в разрыве').id;
    x = await startXvfb();
    await startHost();
    await approveQrSignIn(server, page, 'dana');
    await openChat(directId, 'ответ');
    await waitUntil(async () => (await socketsOf(server, me)) === 1, "the window's socket");
  });

  after(async () => {
    await stopWindow();
    x?.xvfb.kill('SIGTERM');
    await server?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  it('shows the three messages the peer wrote while the link was cut, in order, once each', async () => {
    await cutSocket(server, me, () => peerWritesBoth('обрыв'));
    await expectTextsOnce(page, ['начало', 'ответ', ...directTexts]);
  });

  it('the network back: the sync from the host cursor keeps every chat in the list, the changed one updated', async () => {
    const rows = page.locator('.row[data-chat-id]');
    const listed = await rows.count();
    await peerWrites(server, 'dana_peer', groupId, ['пока сети не было']);
    await page.locator(`.row[data-chat-id="${groupId}"]`, { hasText: 'пока сети не было' }).waitFor();
    const syncs = () => diagnostics().split('sync completed').length - 1;
    const before = syncs();
    await browser.contexts()[0].setOffline(true);
    await browser.contexts()[0].setOffline(false);
    await waitUntil(async () => syncs() > before, 'the sync after the network came back');
    assert.equal(await rows.count(), listed);
    await page.locator(`.row[data-chat-id="${groupId}"]`, { hasText: 'пока сети не было' }).waitFor();
    groupTexts.push('пока сети не было');
  });

  it('a gap longer than a page fills in from the host cache as the reader scrolls back, nothing skipped', async () => {
    await openChat(busyId, 'болтун: начало');
    const texts = Array.from({ length: 65 }, (_, i) => `болтун: ${String(i + 1).padStart(2, '0')}`);
    await cutSocket(server, me, () => peerWrites(server, 'dana_busy', busyId, texts));
    await expectTextsOnce(page, texts.slice(-3));
    assert.deepEqual(await timelineTexts(page, 'болтун: начало'), ['болтун: начало', ...texts]);
    await openChat(directId, directTexts.at(-1));
  });

  it('and after the server restarted from its state file', async () => {
    await server.stop();
    server = await startDevServer({ stateFile, port });
    await cutSocket(server, me, () => peerWritesBoth('перезапуск'));
    await expectTextsOnce(page, ['начало', 'ответ', ...directTexts]);
  });

  it('a chat its owner deleted while the link was cut leaves the list once the link is back', async () => {
    const doomedRow = page.locator(`.row[data-chat-id="${doomedId}"]`);
    await doomedRow.waitFor();
    const owner = await peerClient(server, 'dana_peer');
    await cutSocket(server, me, () => owner('DELETE', `/chats/${doomedId}`));
    await doomedRow.waitFor({ state: 'detached' });
  });

  it('a start without the server shows the missed messages from the host cache, in the chat left closed too', async () => {
    await stopWindow();
    await server.stop();
    await startHost();
    await frame(page).waitFor();
    await openChat(groupId, groupTexts.at(-1));
    assert.equal(await page.locator(`.row[data-chat-id="${doomedId}"]`).count(), 0, 'the deleted chat is not in the cache');
    await expectTextsOnce(page, ['группа: начало', ...groupTexts]);
    await openChat(directId, directTexts.at(-1));
    await expectTextsOnce(page, ['начало', 'ответ', ...directTexts]);
  });
});
