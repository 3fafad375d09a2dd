// A long mouse press in the narrow layout opens what it opens, and the click that ends it changes nothing more:
// no viewer over the message menu, no profile over the person's sheet, no folder switch under the folder's popover.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, fileStack, signInAs, twoFrames, unexpected, waitUntil } from './harness.js';
import { answerLoginAlerts, findChatId, openChatByAddress, restAs } from './chatSession.js';

let aliceChat;
const stack = fileStack(async () => {
  const { files } = await stack.server.control('seed', { preset: 'media' });
  const demo = await restAs(stack, 'demo', 'demo12345');
  const alice = await restAs(stack, 'alice', 'alice12345');
  aliceChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
  const image = files.sticker1;
  const item = { kind: 'image', url: image.url, name: 'photo.png', size: image.size, mime: 'image/png' };
  await alice.call('POST', `/chats/${aliceChat}/messages`, { text: `[[attach]]${JSON.stringify({ v: 1, items: [item] })}` });
  await alice.call('POST', `/chats/${aliceChat}/messages`, { text: 'Жду ответа' });
  const settings = await demo.call('GET', '/settings');
  await demo.call('PUT', '/settings', { extra: { ...settings.extra, chat_folders: [{ id: 'f1', name: 'Учёба', kind: 'custom', chat_ids: [] }] } });
});

// Where a press on `target` lands once the layout under it has settled: the same box three looks in a row, and
// the target itself at that point (not a sheet or banner that came over it, nor a neighbour the strip moved there).
async function settledPoint(target) {
  let last = null;
  let same = 0;
  await waitUntil(async () => {
    await target.scrollIntoViewIfNeeded();
    const box = await target.boundingBox();
    const point = box && { x: box.x + box.width / 2, y: box.y + Math.min(box.height / 2, 24) };
    const hit = point && (await target.evaluate((el, p) => el.contains(document.elementFromPoint(p.x, p.y)), point));
    same = hit && last && last.x === point.x && last.y === point.y ? same + 1 : 0;
    last = point;
    return same === 2;
  }, 'the target settles under the pointer');
  return last;
}

// Holds the button until the press has opened what it opens, then lets go.
async function longPress(page, target, opened) {
  await target.waitFor();
  const point = await settledPoint(target);
  await page.mouse.move(point.x, point.y);
  await page.mouse.down();
  try {
    await opened.waitFor();
  } catch (error) {
    const under = await page.evaluate((p) => document.elementFromPoint(p.x, p.y)?.outerHTML.slice(0, 200), point);
    throw new Error(`the press opened nothing; under the pointer now: ${under}`, { cause: error });
  }
  await page.mouse.up();
}

const menuItem = (page) => page.getByRole('menuitem', { name: 'Удалить у себя' });

// Each row: where to go, what to press, what the press opens, and what the release click must not have done.
const PRESSES = [
  [
    'a text message',
    (page) => openChatByAddress(stack, page, aliceChat),
    (page) => page.locator('.message-anchor', { hasText: 'Жду ответа' }).locator('.bubble'),
    menuItem,
    async (page) => assert.equal(await page.getByRole('dialog', { name: 'Просмотр медиа' }).count(), 0),
  ],
  [
    'a photo message',
    (page) => openChatByAddress(stack, page, aliceChat),
    (page) => page.getByRole('button', { name: 'Открыть фото' }).last(),
    menuItem,
    async (page) => assert.equal(await page.getByRole('dialog', { name: 'Просмотр медиа' }).count(), 0, 'the photo did not open'),
  ],
  [
    "a custom folder's tab",
    // The strip is drawn again as the start's loads land (folders, unread counts); a press held through that is lost.
    (page) => page.waitForLoadState('networkidle'),
    (page) => page.getByRole('tab', { name: 'Учёба' }),
    (page) => page.getByRole('dialog', { name: 'Настройки папки' }),
    async (page) => assert.equal(await page.getByRole('tab', { name: 'Учёба' }).getAttribute('aria-selected'), 'false', 'the folder did not open'),
  ],
  [
    'a person found by search',
    async (page) => {
      await page.getByRole('searchbox', { name: 'Поиск' }).fill('secure');
    },
    (page) => page.locator('button.person', { hasText: 'Защищённый' }),
    (page) => page.getByRole('dialog').filter({ hasText: 'Защищённый' }),
    async (page) => assert.equal(await page.locator('.screen[data-chat-id]').count(), 0, 'no chat was opened'),
  ],
];

describe('the click that ends a long press', () => {
  for (const [name, go, target, opened, untouched] of PRESSES) {
    it(`is swallowed on ${name}`, async () => {
      const { page, context, errors } = await signInAs(stack, 'demo', { device: { ...ANDROID_PHONE, hasTouch: false } });
      await answerLoginAlerts(page);
      await go(page);
      await longPress(page, target(page), opened(page));
      // A click that went through acts at once; two painted frames give it time to show.
      await twoFrames(page);
      assert.equal(await opened(page).isVisible(), true, 'what the press opened stays open');
      await untouched(page);
      assert.deepEqual(unexpected(errors, []), []);
      await context.close();
    });
  }
});
