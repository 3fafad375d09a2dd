// The web page's open chat after its realtime socket was cut and refused for a while: what the peer wrote, edited
// or deleted meanwhile shows in order, once each, without the chat being opened again, also on messages far back
// that the page holds; a gap longer than a page fills in as the reader scrolls back; a failed catch-up leaves the
// chat as it was until the next reconnect.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, twoFrames, waitUntil } from './harness.js';
import { openChatByAddress, seedAccount, signedInPage } from './chatSession.js';
import { cutSocket, expectTextsOnce, peerClient, peerWrites, socketsOf, timelineTexts } from './reconnectGap.js';

const stack = fileStack();

/** A fresh pair in a direct chat of two messages, signed in as `name`; each test has its own pair. */
async function pair(name, { open = true, history = [] } = {}) {
  const peer = `${name}_peer`;
  const seeded = await seedAccount(stack, name, [[peer, 'Собеседник']], (me) => [
    {
      type: 'direct',
      members: [me, peer],
      messages: [{ from: peer, text: `${name}: начало` }, ...history.map((text) => ({ from: peer, text })), { from: me, text: `${name}: ответ` }],
    },
  ]);
  const chatId = seeded.chats[0].id;
  const signedIn = await signedInPage(stack, name, `${name}12345`);
  const me = seeded.ids[name];
  if (open) {
    await openChatByAddress(stack, signedIn.page, chatId);
    await signedIn.page.locator('.message-anchor', { hasText: `${name}: ответ` }).waitFor();
  }
  await waitUntil(async () => (await socketsOf(stack.server, me)) === 1, "the page's socket");
  const writes = (texts) => peerWrites(stack.server, peer, chatId, texts);
  return { ...signedIn, chatId, me, peer, writes };
}

// Refused handshakes and the loads that fail on purpose are the state under test.
const expected = (e) => /WebSocket connection to .* failed|\(50\d |status of 50\d/.test(e);
const readsOf = async (chatId) => (await stack.server.control(`requests?path=/api/v1/chats/${chatId}/read`)).requests;

describe('the open chat after a reconnect', () => {
  it('shows the three messages the peer wrote while the socket was away, in order, once each, and reads them', async () => {
    const t = await pair('kira');
    const texts = ['kira: первое в разрыве', 'kira: второе в разрыве', 'kira: третье в разрыве'];
    const sent = await cutSocket(stack.server, t.me, () => t.writes(texts));
    await expectTextsOnce(t.page, ['kira: начало', 'kira: ответ', ...texts]);
    // Open, at its end, with the page in front: what came in is read up to the newest.
    await waitUntil(async () => (await readsOf(t.chatId)).some((r) => r.body?.last_read_message_id === sent.at(-1).id), 'the read mark');
    assert.deepEqual(t.errors.filter((e) => !expected(e)), []);
    await t.context.close();
  });

  it('an edit and a delete made meanwhile show; several reconnects in a row bring nothing twice', async () => {
    const t = await pair('lera');
    const [edited, deleted] = await t.writes(['lera: будет исправлено', 'lera: будет удалено']);
    await expectTextsOnce(t.page, ['lera: ответ', 'lera: будет исправлено', 'lera: будет удалено']);
    // The page's receipt and read mark of the message go out before it is deleted.
    await waitUntil(async () => {
      const { requests } = await stack.server.control('requests?path=/api/v1');
      const has = (path, body) => requests.some((r) => r.path === path && (body === undefined || r.body?.last_read_message_id === body));
      return has(`/api/v1/messages/${deleted.id}/delivered`) && has(`/api/v1/chats/${t.chatId}/read`, deleted.id);
    }, 'the receipts of the message to delete');
    const as = await peerClient(stack.server, t.peer);
    await cutSocket(stack.server, t.me, async () => {
      await as('PATCH', `/messages/${edited.id}`, { text: 'lera: исправлено в разрыве' });
      await as('DELETE', `/messages/${deleted.id}`);
      await t.writes(['lera: после правки']);
    });
    for (const n of [1, 2, 3]) await cutSocket(stack.server, t.me, () => t.writes([`lera: разрыв ${n}`]));
    await expectTextsOnce(t.page, ['lera: ответ', 'lera: исправлено в разрыве', 'lera: после правки', 'lera: разрыв 1', 'lera: разрыв 2', 'lera: разрыв 3']);
    assert.equal(await t.page.locator('.message-anchor', { hasText: 'lera: будет' }).count(), 0);
    assert.deepEqual(t.errors.filter((e) => !expected(e)), []);
    await t.context.close();
  });

  it('a reader scrolled back keeps the place while the missed messages come in below', async () => {
    const history = Array.from({ length: 40 }, (_, i) => `pola: раньше ${i + 1}`);
    const t = await pair('pola', { history });
    const scroller = t.page.locator('.scroll.messages');
    const place = t.page.locator('.message-anchor', { hasText: 'pola: раньше 20' });
    await waitUntil(async () => {
      await scroller.evaluate((el) => {
        el.scrollTop = Math.max(0, el.scrollTop - el.clientHeight / 3);
      });
      const box = await place.boundingBox().catch(() => null);
      const view = await scroller.boundingBox();
      return box !== null && view !== null && box.y > view.y + 40 && box.y < view.y + view.height / 2;
    }, 'the reader at an older message');
    const before = (await place.boundingBox()).y;
    const caughtUp = t.page.waitForResponse((r) => r.url().includes(`/chats/${t.chatId}/messages`) && r.request().method() === 'GET');
    await cutSocket(stack.server, t.me, () => t.writes(['pola: новое внизу']));
    await caughtUp;
    await twoFrames(t.page);
    assert.equal((await place.boundingBox()).y, before);
    await scroller.evaluate((el) => {
      el.scrollTop = el.scrollHeight;
    });
    await expectTextsOnce(t.page, ['pola: ответ', 'pola: новое внизу']);
    assert.deepEqual(t.errors.filter((e) => !expected(e)), []);
    await t.context.close();
  });

  it('a gap longer than a page: the newest page comes, the rest as the reader scrolls back, nothing skipped', async () => {
    const t = await pair('mira');
    const texts = Array.from({ length: 65 }, (_, i) => `mira: пропущенное ${String(i + 1).padStart(2, '0')}`);
    await cutSocket(stack.server, t.me, () => t.writes(texts));
    await expectTextsOnce(t.page, texts.slice(-3));
    assert.deepEqual(await timelineTexts(t.page, 'mira: начало'), ['mira: начало', 'mira: ответ', ...texts]);
    assert.deepEqual(t.errors.filter((e) => !expected(e)), []);
    await t.context.close();
  });

  it('edits, a deletion and a reaction made meanwhile on messages 60-70 back show where the reader holds them', async () => {
    const history = Array.from({ length: 80 }, (_, i) => `vera: старое ${String(i + 1).padStart(2, '0')}`);
    const t = await pair('vera', { history });
    const timeline = ['vera: начало', ...history, 'vera: ответ'];
    // Scrolled back over the whole chat, the page holds its older pages.
    assert.deepEqual(await timelineTexts(t.page, 'vera: начало'), timeline);
    const as = await peerClient(stack.server, t.peer);
    const idOf = new Map((await as('GET', `/chats/${t.chatId}/messages?limit=200`)).messages.map((m) => [m.text, m.id]));
    // "старое k" stands 82 - k back from the newest message.
    const [edited, deleted, liked, renamed] = [15, 17, 20, 22].map((k) => history[k - 1]);
    await cutSocket(stack.server, t.me, async () => {
      await as('PATCH', `/messages/${idOf.get(edited)}`, { text: 'vera: исправлено в разрыве' });
      await as('PATCH', `/messages/${idOf.get(renamed)}`, { text: 'vera: и это исправлено' });
      await as('DELETE', `/messages/${idOf.get(deleted)}`);
      await as('PUT', `/messages/${idOf.get(liked)}/reaction`, { emoji: '👍' });
    });
    const want = timeline
      .filter((text) => text !== deleted)
      .map((text) => ({ [edited]: 'vera: исправлено в разрыве', [renamed]: 'vera: и это исправлено' })[text] ?? text);
    let shown = [];
    await waitUntil(async () => {
      shown = await timelineTexts(t.page, 'vera: начало');
      return shown.join('\n') === want.join('\n');
    }, 'the changes of the gap in the held messages', 20_000).catch(() => assert.deepEqual(shown, want));
    const likedBubble = t.page.locator('.message-anchor', { hasText: liked });
    await waitUntil(async () => {
      await t.page.locator('.scroll.messages').evaluate((el, text) => {
        const anchor = [...el.querySelectorAll('.message-anchor')].find((a) => a.textContent.includes(text));
        if (anchor) anchor.scrollIntoView({ block: 'center' });
        else el.scrollTop = Math.max(0, el.scrollTop - el.clientHeight / 2);
      }, liked);
      return (await likedBubble.count()) === 1;
    }, 'the liked message in view');
    await likedBubble.locator('.reaction', { hasText: '👍' }).waitFor();
    assert.deepEqual(t.errors.filter((e) => !expected(e)), []);
    await t.context.close();
  });

  it('a catch-up the server fails leaves the chat as it was, and the next reconnect brings it', async () => {
    const t = await pair('nina');
    const pages = async () =>
      (await stack.server.control(`requests?path=/api/v1/chats/${t.chatId}/messages`)).requests.filter((r) => r.method === 'GET').length;
    const syncs = async () => (await stack.server.control('requests?path=/api/v1/sync')).requests.length;
    const [asked, synced] = [await pages(), await syncs()];
    // Every road of the catch-up fails: the chat list (whose newer row would bring its last message), the chat's
    // newest page and the sync from the cursor.
    for (const path of ['/api/v1/chats', `/api/v1/chats/${t.chatId}/messages`, '/api/v1/sync']) {
      await stack.server.control('fail', { status: 500, persist: true, method: 'GET', path });
    }
    await cutSocket(stack.server, t.me, () => t.writes(['nina: первая попытка']));
    await waitUntil(async () => (await pages()) > asked && (await syncs()) > synced, 'the catch-up asking for the chat');
    await expectTextsOnce(t.page, ['nina: начало', 'nina: ответ']);
    assert.equal(await t.page.locator('.message-anchor', { hasText: 'nina: первая попытка' }).count(), 0);
    await stack.server.control('faults', undefined, 'DELETE');

    await cutSocket(stack.server, t.me, () => t.writes(['nina: вторая попытка']));
    await expectTextsOnce(t.page, ['nina: начало', 'nina: ответ', 'nina: первая попытка', 'nina: вторая попытка']);
    assert.deepEqual(t.errors.filter((e) => !expected(e)), []);
    await t.context.close();
  });

  it('a chat first loaded while the socket is away: what came after its first page shows at the reconnect', async () => {
    const t = await pair('olga', { open: false });
    await cutSocket(stack.server, t.me, async () => {
      await t.page.locator(`[data-chat-id="${t.chatId}"]`).first().click();
      await t.page.locator('.message-anchor', { hasText: 'olga: ответ' }).waitFor();
      await t.writes(['olga: после первой страницы']);
    });
    await expectTextsOnce(t.page, ['olga: начало', 'olga: ответ', 'olga: после первой страницы']);
    assert.deepEqual(t.errors.filter((e) => !expected(e)), []);
    await t.context.close();
  });
});
