// A chat of 10,000 messages, of which only the part near the viewport is drawn: the reader's message holds its
// place while older pages land above it, a reader at the end stays there, a quote far above is jumped to, the
// search lists every match, and odd histories (huge texts, albums, deletions, a lost quote) draw each message once.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { frame, unexpected, waitUntil, watchRequests } from './harness.js';
import { dock, startCallStack } from './callPages.js';
import { findChatId, openChatByAddress, restAs, signedInPage } from './chatSession.js';

const MESSAGES = 10_000;
const LAST = `Message ${MESSAGES - 1} in chat 0`;

let stack;
let bench;
let chatId;
let recent;
let signedIn;
let requests;
before(async () => {
  // Fake media devices for the call panel's case.
  stack = await startCallStack({ preset: 'demo' });
  await stack.server.control('seed', { preset: 'large', chats: 1, messages: MESSAGES });
  bench = await restAs(stack, 'bench', 'bench12345');
  chatId = await findChatId(bench, () => true);
  recent = (await bench.call('GET', `/chats/${chatId}/messages?limit=1000`)).messages;
  signedIn = await signedInPage(stack, 'bench', 'bench12345');
  requests = watchRequests(signedIn.page);
  await openChatByAddress(stack, signedIn.page, chatId);
  await anchor(signedIn.page, LAST).waitFor({ timeout: 60_000 });
});
after(async () => {
  await signedIn?.context.close();
  await stack?.stop();
});

const anchor = (page, text) => page.locator('.message-anchor', { hasText: text });

/** The list's position, what it draws, and the first message in view with its distance from the list's top. */
const view = (page) =>
  page.evaluate(() => {
    const scroller = document.querySelector('.scroll.messages');
    const top = scroller.getBoundingClientRect().top;
    const drawn = [...scroller.querySelectorAll('.message-anchor')];
    const first = drawn.find((el) => el.getBoundingClientRect().bottom > top + 1);
    const ids = drawn.map((el) => el.dataset.messageId);
    return {
      fromEnd: scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight,
      scrollTop: scroller.scrollTop,
      drawn: ids.length,
      twice: ids.length - new Set(ids).size,
      first: first?.dataset.messageId ?? '',
      offset: first ? first.getBoundingClientRect().top - top : 0,
    };
  });

/** Where the message of `id` stands below the list's top edge, or null when it is not drawn. */
const offsetOf = (page, id) =>
  page.evaluate((messageId) => {
    const scroller = document.querySelector('.scroll.messages');
    const el = scroller.querySelector(`[data-message-id="${messageId}"]`);
    return el ? el.getBoundingClientRect().top - scroller.getBoundingClientRect().top : null;
  }, id);

const scrollBy = (page, px) => page.evaluate((d) => (document.querySelector('.scroll.messages').scrollTop += d), px);
const scrollTo = (page, px) => page.evaluate((y) => (document.querySelector('.scroll.messages').scrollTop = y), px);
const frames = (page, n = 3) => page.evaluate((count) => new Promise((r) => {
  const next = (left) => (left === 0 ? r() : requestAnimationFrame(() => next(left - 1)));
  next(count);
}), n);

async function atEnd(page, what) {
  await waitUntil(async () => (await view(page)).fromEnd < 2, what, 5_000);
}

async function backToEnd(page) {
  await scrollTo(page, 1e9);
  await atEnd(page, 'back at the end');
}

// The album's photos name files the server does not have.
const besidesMissingFiles = (errors) => unexpected(errors, [404]).filter((e) => !e.includes('status of 404'));

/** Sends a message through the server, which tells the page as it tells any member. */
const send = (text, fields = {}) => bench.call('POST', `/chats/${chatId}/messages`, { text, ...fields });
// What the server would refuse (a text over its limit, an album of files it never stored) reaches the page pushed.
const push = (type, payload) => stack.server.control('ws/push', { username: 'bench', type, payload });
let pushed = 0;
const newMessage = (fields) => ({
  id: `m_push_${(pushed += 1)}`,
  chat_id: chatId,
  sender_id: bench.user.id,
  created_at: new Date(Date.now() + pushed * 1000).toISOString(),
  ...fields,
});

describe('a chat of 10,000 messages', () => {
  it('draws only what is near the viewport, from the end to the top and back', async () => {
    const { page, errors } = signedIn;
    await atEnd(page, 'the chat opens at its end');
    const start = await view(page);
    assert.ok(start.drawn < 200, `${start.drawn} messages drawn at the end`);
    await scrollTo(page, 0);
    await anchor(page, 'Message 0 in chat 0').waitFor();
    const top = await view(page);
    assert.equal(top.scrollTop, 0);
    assert.ok(top.drawn < 200 && top.twice === 0, `${top.drawn} drawn at the top, ${top.twice} twice`);
    assert.equal(await anchor(page, LAST).count(), 0, 'the end has left the page');
    // The day's divider stays stuck above the messages of the day being read.
    await scrollTo(page, 200_000);
    await frames(page);
    assert.ok(await page.locator('.scroll.messages [data-date-divider]').count() >= 1, 'a day divider is drawn mid-history');
    await backToEnd(page);
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('moves by the distance of the wheel alone: drawing the messages above shifts nothing under the reader', async () => {
    const { page } = signedIn;
    await scrollTo(page, 200_000);
    await frames(page);
    const box = await page.locator('.scroll.messages').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    // Where the first message in view stands in the scrolled content: not a fraction of a pixel off after the
    // messages above it are drawn (a shift that small still paints every drawn bubble again).
    const firstInView = () =>
      page.evaluate(() => {
        const scroller = document.querySelector('.scroll.messages');
        const edge = scroller.getBoundingClientRect().top;
        const at = (el) => el.getBoundingClientRect().top - edge + scroller.scrollTop;
        const marked = scroller.querySelector('[data-watched]');
        const was = marked ? { id: marked.dataset.messageId, at: at(marked) } : null;
        marked?.removeAttribute('data-watched');
        const next = [...scroller.querySelectorAll('.message-anchor')].find((el) => el.getBoundingClientRect().bottom > edge);
        next?.setAttribute('data-watched', '');
        return { was, now: next ? { id: next.dataset.messageId, at: at(next) } : null };
      });
    let watched = (await firstInView()).now;
    for (let i = 0; i < 8; i += 1) {
      const before = (await view(page)).scrollTop;
      await page.mouse.wheel(0, -1200);
      await frames(page, 4);
      const moved = before - (await view(page)).scrollTop;
      assert.ok(Math.abs(moved - 1200) <= 2, `wheel ${i}: the list moved ${moved} px`);
      const { was, now } = await firstInView();
      assert.deepEqual(was, watched, `wheel ${i}: the message first in view before it stays where it was drawn`);
      watched = now;
    }
    await backToEnd(page);
  });

  it('keeps a reader at the end there as messages arrive, the window narrows and the last message grows', async () => {
    const { page } = signedIn;
    await backToEnd(page);
    let last;
    for (let i = 0; i < 3; i += 1) {
      last = await send(`Пришло ${i}`);
      await anchor(page, `Пришло ${i}`).waitFor();
      await atEnd(page, `at the end after arrival ${i}`);
    }
    await page.setViewportSize({ width: 1280, height: 600 });
    await atEnd(page, 'at the end in a lower window');
    await page.setViewportSize({ width: 1280, height: 800 });
    await atEnd(page, 'at the end in a taller window');
    await bench.call('PATCH', `/messages/${last.id}`, { text: `Пришло и выросло ${'строка '.repeat(400)}` });
    await anchor(page, 'Пришло и выросло').waitFor();
    await atEnd(page, 'at the end after the last message grew');
    // The scroll event of a step down to the end is read after the last message grew in the same frame.
    await scrollBy(page, -40);
    await frames(page);
    await page.evaluate(() => {
      const scroller = document.querySelector('.scroll.messages');
      scroller.scrollTop += 40;
      [...scroller.querySelectorAll('.message-anchor')].at(-1).style.paddingBottom = '900px';
    });
    await atEnd(page, 'at the end after a growth under a pending scroll');
  });

  it('jumps to a quoted message far above and holds it there', async () => {
    const { page, errors } = signedIn;
    await backToEnd(page);
    const target = recent[0];
    await send('Ответ на давнее', { reply_to_id: target.id });
    await anchor(page, 'Ответ на давнее').waitFor();
    assert.equal(await offsetOf(page, target.id), null, 'the quoted message is not drawn before the jump');
    await anchor(page, 'Ответ на давнее').locator('.quote').click();
    await waitUntil(async () => {
      const at = await offsetOf(page, target.id);
      return at !== null && at > 0 && at < 700;
    }, 'the quoted message in view');
    const shown = await offsetOf(page, target.id);
    await requests.settled();
    assert.ok(Math.abs((await offsetOf(page, target.id)) - shown) < 2, 'the quoted message stays where it was shown');
    assert.equal((await view(page)).twice, 0);
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('lists every match of a search from the top, and the chat at its end again once closed', async () => {
    const { page } = signedIn;
    await page.getByRole('button', { name: 'Поиск', exact: true }).click();
    await page.getByRole('searchbox', { name: 'Поиск по сообщениям' }).fill('in chat 0');
    await anchor(page, 'Message 0 in chat 0').waitFor();
    const results = await view(page);
    assert.ok(results.scrollTop < 2 && results.drawn < 200, `results from the top, ${results.drawn} drawn`);
    await scrollTo(page, 1e9);
    await anchor(page, LAST).waitFor();
    await page.getByRole('button', { name: 'Закрыть поиск' }).click();
    await atEnd(page, 'the chat at its end after the search');
  });

  it('holds the message read when one above it is deleted, and a quote of a deleted message moves nothing', async () => {
    const { page, errors } = signedIn;
    await scrollTo(page, 150_000);
    await frames(page);
    await requests.settled();
    const held = await view(page);
    const ids = await page.evaluate(() => [...document.querySelectorAll('.scroll.messages .message-anchor')].map((el) => el.dataset.messageId));
    const index = ids.indexOf(held.first);
    // One drawn above the viewport and one far above, not drawn at all.
    const gone = [ids[Math.max(0, index - 3)], recent[0].id];
    for (const id of gone) await bench.call('DELETE', `/messages/${id}`);
    await waitUntil(async () => (await offsetOf(page, gone[0])) === null, 'the deleted message leaves');
    await requests.settled();
    const now = await offsetOf(page, held.first);
    assert.ok(Math.abs(now - held.offset) < 2, `the message read moved from ${held.offset} to ${now}`);

    await backToEnd(page);
    await send('Ответ на удалённое', { reply_to_id: recent[1].id });
    await bench.call('DELETE', `/messages/${recent[1].id}`);
    await anchor(page, 'Ответ на удалённое').waitFor();
    const before = await view(page);
    await anchor(page, 'Ответ на удалённое').locator('.quote').click();
    await page.getByText('Сообщение ещё не загружено').waitFor({ timeout: 60_000 });
    const after = await view(page);
    assert.ok(after.fromEnd < 2 && after.first === before.first, 'the list stays at its end');
    assert.deepEqual(besidesMissingFiles(errors), []);
  });

  it('draws odd messages once: a text of 100,000 characters and an album of ten photos without sizes', async () => {
    const { page, errors } = signedIn;
    await backToEnd(page);
    await push('message.new', newMessage({ text: `Огромное ${'слово '.repeat(20_000)}` }));
    const items = Array.from({ length: 10 }, (_, i) => ({ kind: 'image', url: `${stack.server.url}/missing/${i}.jpg`, name: `p${i}.jpg`, size: 1, mime: 'image/jpeg' }));
    await push('message.new', newMessage({ text: `[[attach]]${JSON.stringify({ v: 1, items })}` }));
    await page.getByRole('button', { name: 'Открыть фото 4' }).last().waitFor();
    await atEnd(page, 'at the end after the album');
    // Scrolled up past the huge text and back: it is drawn once and the reader's message does not move.
    await scrollBy(page, -3000);
    await frames(page);
    const held = await view(page);
    await requests.settled();
    const now = await offsetOf(page, held.first);
    assert.ok(Math.abs(now - held.offset) < 2, `the message read moved from ${held.offset} to ${now}`);
    assert.equal(held.twice, 0);
    await backToEnd(page);
    assert.equal(await anchor(page, 'Огромное').count(), 1);
    assert.deepEqual(besidesMissingFiles(errors), []);
  });
});

describe('a chat of 10,000 messages under the call panel', () => {
  const minimise = async (page) => {
    await dock(page).getByRole('button', { name: 'Свернуть звонок' }).click();
    await dock(page).waitFor({ state: 'detached' });
  };
  const restore = async (page) => {
    await page.getByRole('group', { name: 'Управление звонком' }).getByRole('button', { name: 'Развернуть звонок' }).first().click();
    await dock(page).waitFor();
  };

  it('keeps the end in view, and the message read in place, as the panel comes and goes', async () => {
    const { page, errors } = signedIn;
    // The mock group call of the developer page stands in for a call; its panel docks above the chat.
    await frame(page).getByRole('button', { name: 'Настройки' }).click();
    const nav = page.getByRole('complementary', { name: 'Разделы настроек' });
    for (let i = 0; i < 7; i += 1) await nav.getByRole('button', { name: /Версия/ }).click();
    await nav.getByRole('button', { name: 'Для разработчиков' }).click();
    await page.getByRole('button', { name: /Тест группового/ }).click();
    await dock(page).waitFor();
    await minimise(page);
    await frame(page).getByRole('button', { name: 'Чаты' }).click();
    await page.locator(`[data-chat-id="${chatId}"]:not(.screen)`).first().click();
    await page.locator('.scroll.messages').waitFor();
    await atEnd(page, 'the chat opens at its end');

    await restore(page);
    await atEnd(page, 'at the end with the panel shown');
    await minimise(page);
    await atEnd(page, 'at the end with the panel gone');

    await scrollTo(page, 300_000);
    await frames(page);
    await requests.settled();
    const held = await view(page);
    for (const [change, what] of [[restore, 'appearing'], [minimise, 'going away']]) {
      await change(page);
      await requests.settled();
      const now = await view(page);
      assert.equal(now.first, held.first, `the panel ${what} keeps the reader on their message`);
      assert.equal(now.twice, 0);
    }
    await restore(page);
    await page.getByRole('button', { name: 'End call' }).click();
    assert.deepEqual(besidesMissingFiles(errors), []);
  });
});

describe('a chat of 10,000 messages synced in part', () => {
  it('keeps the message read in place while older pages land above it', async () => {
    const trimmed = await signedInPage(stack, 'bench', 'bench12345', {
      // The sync answers only the chat's last 100 messages: the rest comes page by page.
      beforeSignIn: (page) =>
        page.route('**/api/v1/sync*', async (route) => {
          const reply = await route.fetch();
          const body = await reply.json();
          body.messages = (body.messages ?? []).slice(-100);
          await route.fulfill({ response: reply, json: body });
        }),
    });
    const { page, context, errors } = trimmed;
    try {
      await openChatByAddress(stack, page, chatId);
      const [newest] = (await bench.call('GET', `/chats/${chatId}/messages?limit=1`)).messages;
      await anchor(page, newest.text).waitFor({ timeout: 60_000 });
      await stack.server.control('delay', { ms: 700, persist: true, method: 'GET', path: `/api/v1/chats/${chatId}/messages` });
      for (let round = 0; round < 3; round += 1) {
        await scrollTo(page, 0);
        await page.locator('.older').waitFor();
        await frames(page);
        const held = await view(page);
        await page.locator('.older').waitFor({ state: 'detached' });
        await frames(page);
        const now = await offsetOf(page, held.first);
        assert.ok(now !== null && Math.abs(now - held.offset) < 2, `round ${round}: message ${held.first} moved from ${held.offset} to ${now}`);
        const after = await view(page);
        assert.ok(after.scrollTop > 0 && after.twice === 0, 'the page landed above the reader');
      }
      assert.deepEqual(unexpected(errors, []), []);
    } finally {
      await stack.server.control('faults', undefined, 'DELETE');
      await context.close();
    }
  });
});
