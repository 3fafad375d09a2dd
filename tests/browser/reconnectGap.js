// A realtime gap for the reconnect tests: a user's sockets cut and refused while a peer writes over REST, and the
// open chat's timeline read back in order, for the web page and the desktop window alike.
import assert from 'node:assert/strict';
import { api, login } from '../../tools/devserver/testing/client.js';
import { waitUntil } from './harness.js';

export const socketsOf = async (server, userId) => (await server.control('ws')).connections.filter((c) => c.user_id === userId).length;

/**
 * Cuts the user's sockets and refuses every handshake while `meanwhile()` runs, so nothing it causes reaches the
 * user by the socket; then lets the link back and waits for it (the client's back-off decides when).
 */
export async function cutSocket(server, userId, meanwhile) {
  await server.control('ws/refuse', { count: 1000, status: 503 });
  await server.control('ws/drop', { user_id: userId });
  await waitUntil(async () => (await socketsOf(server, userId)) === 0, 'the socket cut');
  const result = await meanwhile();
  assert.equal(await socketsOf(server, userId), 0, 'the socket stayed away while the peer wrote');
  await server.control('ws/refuse', undefined, 'DELETE');
  await waitUntil(async () => (await socketsOf(server, userId)) === 1, 'the socket back', 45_000);
  return result;
}

/** The peer's REST client, signed in once per server. */
const peers = new Map();
export async function peerClient(server, username) {
  const key = `${server.url} ${username}`;
  if (!peers.has(key)) {
    const { tokens } = await login(server.url, username, `${username}12345`);
    peers.set(key, async (method, path, body) => {
      const reply = await api(server.url, method, path, { token: tokens.access_token, body });
      if (reply.status >= 400) throw new Error(`${method} ${path}: ${reply.status} ${JSON.stringify(reply.body)}`);
      return reply.body;
    });
  }
  return peers.get(key);
}

/** The peer sends the texts to the chat one after another, each in a later millisecond than the one before (the
 * client orders messages of one instant by id); answers the messages as the server made them. */
export async function peerWrites(server, username, chatId, texts) {
  const as = await peerClient(server, username);
  const sent = [];
  for (const text of texts) {
    const previous = Date.parse(sent.at(-1)?.created_at ?? '') || 0;
    while (Date.now() <= previous) await new Promise((resolve) => setImmediate(resolve));
    sent.push(await as('POST', `/chats/${chatId}/messages`, { text }));
  }
  return sent;
}

/** The texts of the bubbles drawn now, top to bottom. */
const drawnTexts = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.message-anchor')].map((a) => ({
      id: a.getAttribute('data-message-id') ?? '',
      text: a.querySelector('.text .linkified')?.textContent?.trim() ?? '',
    })),
  );

/** Waits (a few seconds at most) until each text shows exactly once, in the given order. */
export async function expectTextsOnce(page, texts, ms = 10_000) {
  let shown = [];
  const holds = async () => {
    shown = (await drawnTexts(page)).map((m) => m.text).filter((t) => texts.includes(t));
    return shown.length === texts.length && shown.every((t, i) => t === texts[i]);
  };
  await waitUntil(holds, `${JSON.stringify(texts)} once each, in order`, ms).catch(() => assert.deepEqual(shown, texts));
}

/** Puts each drawn range (a run of the timeline, in order) into `order` beside the ids it shares with it. */
function mergeRange(order, range) {
  let previous = -1;
  let before = [];
  for (const id of range) {
    const at = order.indexOf(id);
    if (at >= 0) {
      order.splice(at, 0, ...before);
      previous = at + before.length;
      before = [];
    } else if (previous < 0) before.push(id);
    else order.splice(++previous, 0, id);
  }
  order.push(...before);
}

/**
 * The whole timeline of the open chat as the reader sees it scrolling: back to `firstText` (older pages load as
 * the top comes into view), then down to the end, each message once, in timeline order.
 */
export async function timelineTexts(page, firstText) {
  const scroller = page.locator('.scroll.messages');
  await waitUntil(async () => {
    await scroller.evaluate((el) => {
      el.scrollTop = 0;
    });
    return (await drawnTexts(page))[0]?.text === firstText;
  }, `the chat scrolled back to "${firstText}"`, 30_000);
  const order = [];
  const textOf = new Map();
  for (;;) {
    const drawn = await drawnTexts(page);
    for (const m of drawn) textOf.set(m.id, m.text);
    mergeRange(order, drawn.map((m) => m.id));
    const atEnd = await scroller.evaluate((el) => {
      if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) return true;
      el.scrollTop += el.clientHeight / 2;
      return false;
    });
    if (atEnd) return order.map((id) => textOf.get(id));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }
}
