// Older history in the desktop window while the server fails: the pages go through the host's commands, and the
// chat held at its top waits longer after each failure there too.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { appPage, approveQrSignIn, DESKTOP_EXE, startDesktop, waitUntil } from './harness.js';
import { seedAccount } from './chatSession.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');
const HISTORY = 120;
const record = (i) => `Запись ${i} из хроники`;

describe('older history in the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let d;
  let page;
  let chatId;
  before(async () => {
    d = await startDesktop();
    const acc = await seedAccount(d, 'tima', [['petr', 'Пётр']], (me) => [
      {
        type: 'group',
        title: 'Хроника',
        members: [me, 'petr'],
        messages: Array.from({ length: HISTORY }, (_, i) => ({ from: i % 3 === 0 ? me : 'petr', text: record(i + 1) })),
      },
    ]);
    chatId = acc.chatId('Хроника');
    page = await appPage(d.browser);
    // The seeding sign-in came before the window: it has no other device's sign-in to answer.
    await approveQrSignIn(d.server, page, 'tima');
  });
  after(async () => {
    await d?.stop();
  });

  it('a chat held at its top through an outage asks with growing pauses and gets its history once the server answers', async () => {
    const shown = (text) => page.locator('.message-anchor').getByText(text, { exact: true });
    await page.locator(`.sidebar [data-chat-id="${chatId}"]`).first().click();
    await shown(record(HISTORY)).waitFor();

    const olderAsks = async () =>
      (await d.server.control(`requests?path=${encodeURIComponent(`/api/v1/chats/${chatId}/messages`)}`)).requests.filter(
        (r) => r.method === 'GET' && r.params.before,
      );
    await d.server.control('requests', undefined, 'DELETE');
    await d.server.control('fail', { status: 503, persist: true, path: `/chats/${chatId}/messages`, method: 'GET' });
    const toTop = () => page.locator('.screen .scroll.messages').evaluate((el) => (el.scrollTop = 0));
    await toTop();

    await waitUntil(async () => (await olderAsks()).length >= 3, 'three failed older pages');
    await page.getByText('Загрузка истории...').waitFor({ state: 'hidden' });
    const asks = await olderAsks();
    assert.equal(asks.length, 3, 'nothing asked during the pause');
    const times = asks.map((r) => Date.parse(r.time));
    assert.ok(times[1] - times[0] >= 750, `first pause ${times[1] - times[0]} ms`);
    assert.ok(times[2] - times[1] >= 1500, `second pause ${times[2] - times[1]} ms`);

    await d.server.control('faults', undefined, 'DELETE');
    await waitUntil(async () => {
      await toTop();
      return shown(record(1)).isVisible();
    }, 'the whole history after the outage');
  });
});
