// Older history in web mode while the server fails: a chat held at the top of its list waits longer after each
// failed page instead of asking again at once, and the history comes once the server answers. Also how a run of
// one sender's messages stands in a group.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, settledShot, twoFrames, unexpected, waitUntil, watchRequests } from './harness.js';
import { openChatByAddress, seedAccount, signedInPage } from './chatSession.js';

const stack = fileStack();

const HISTORY = 120;
const record = (i) => `Запись ${i} из хроники`;

/** The list's scroller of the open chat. */
const scroller = (page) => page.locator('.screen .scroll.messages');
/** A message of the list by its whole text (the chat list's row may show the same). */
const shown = (page, text) => page.locator('.message-anchor').getByText(text, { exact: true });
const toTop = (page) => scroller(page).evaluate((el) => (el.scrollTop = 0));

describe('older history while the server fails', () => {
  it('a chat held at its top waits a growing pause between failed pages, hides the notice meanwhile, and gets the history once the server answers', async () => {
    const acc = await seedAccount(stack, 'tima', [['petr', 'Пётр']], (me) => [
      {
        type: 'group',
        title: 'Хроника',
        members: [me, 'petr'],
        messages: Array.from({ length: HISTORY }, (_, i) => ({ from: i % 3 === 0 ? me : 'petr', text: record(i + 1) })),
      },
    ]);
    const chatId = acc.chatId('Хроника');
    const { page, context, errors } = await signedInPage(stack, 'tima', 'tima12345');
    await openChatByAddress(stack, page, chatId);
    await shown(page, record(HISTORY)).waitFor();
    await watchRequests(page).settled();

    const pagesPath = `/api/v1/chats/${chatId}/messages`;
    const olderAsks = async () =>
      (await stack.server.control(`requests?path=${encodeURIComponent(pagesPath)}`)).requests.filter((r) => r.method === 'GET' && r.params.before);
    await stack.server.control('requests', undefined, 'DELETE');
    await stack.server.control('fail', { status: 503, persist: true, path: `/chats/${chatId}/messages`, method: 'GET' });
    await toTop(page);

    // Asked at once, then after about 1 s and 2 s more: the pauses only grow on a busy machine.
    await waitUntil(async () => (await olderAsks()).length >= 3, 'three failed older pages');
    const notice = page.getByText('Загрузка истории...');
    await notice.waitFor({ state: 'hidden' });
    const asks = await olderAsks();
    assert.equal(asks.length, 3, 'nothing asked during the pause');
    const times = asks.map((r) => Date.parse(r.time));
    assert.ok(times[1] - times[0] >= 750, `first pause ${times[1] - times[0]} ms`);
    assert.ok(times[2] - times[1] >= 1500, `second pause ${times[2] - times[1]} ms`);

    // The server answers again: the reader, still at the top, gets the pages down to the first record.
    await stack.server.control('faults', undefined, 'DELETE');
    await waitUntil(async () => {
      await toTop(page);
      return shown(page, record(1)).isVisible();
    }, 'the whole history after the outage');

    // With the first record shown, staying at the top asks nothing more.
    await waitUntil(async () => (await olderAsks()).length > asks.length && !(await notice.isVisible()), 'the last page answered');
    await stack.server.control('requests', undefined, 'DELETE');
    for (const top of [0, 400, 0]) {
      await scroller(page).evaluate((el, t) => (el.scrollTop = t), top);
      await twoFrames(page);
    }
    await watchRequests(page).settled();
    assert.deepEqual(await olderAsks(), []);
    assert.deepEqual(unexpected(errors, [503]), []);
    await context.close();
  });
});

describe('a run of one sender in a group', () => {
  it('keeps every bubble of the run in one line beside the avatar column', async () => {
    const acc = await seedAccount(stack, 'nika', [['gosha', 'Гоша'], ['vera', 'Вера']], (me) => [
      {
        type: 'group',
        title: 'Пробежка',
        members: [me, 'gosha', 'vera'],
        messages: [
          { from: 'vera', text: 'Кто сегодня бежит?' },
          { from: 'gosha', text: 'Я бегу' },
          { from: 'gosha', text: 'Встречаемся у парка в семь' },
          { from: 'gosha', text: 'Возьмите воду, будет жарко' },
          { from: me, text: 'Буду' },
          { from: 'vera', text: 'И я' },
        ],
      },
    ]);
    const { page, context, errors } = await signedInPage(stack, 'nika', 'nika12345');
    await openChatByAddress(stack, page, acc.chatId('Пробежка'));
    await page.getByText('Возьмите воду, будет жарко').waitFor();
    const leftOf = (text) => page.locator('.message-anchor', { hasText: text }).locator('.bubble').evaluate((el) => el.getBoundingClientRect().left);
    const run = [];
    for (const text of ['Я бегу', 'Встречаемся у парка в семь', 'Возьмите воду, будет жарко']) run.push(await leftOf(text));
    assert.deepEqual(new Set(run).size, 1, `bubble lefts ${run}`);
    assert.equal(await leftOf('Кто сегодня бежит?'), run[0], 'in line with another sender’s first bubble');
    await settledShot(page, 'group-run-of-one-sender');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
