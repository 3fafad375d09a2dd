// Two accounts act on their shared chats in a seeded random order through their pages, and at checkpoints what
// each page shows (the open chat's bubbles, every shared chat's row, unread counts, pins) must equal what the
// server answers for that account. A failing run names its seed; KORVALLIN_STATE_SEED replays it.
import assert from 'node:assert/strict';
import { findChatId, restAs, storeSecretKey } from './chatSession.js';
import { waitUntil } from './harness.js';

export const STEPS = Number(process.env.KORVALLIN_STATE_STEPS ?? 200);
const CHECK_EVERY = 20;
export const SEED = Number(process.env.KORVALLIN_STATE_SEED ?? Math.floor(Math.random() * 2 ** 31));

/** A small seeded generator (mulberry32): the same seed gives the same run. */
function randomFrom(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
  return { next, pick: (list) => list[Math.floor(next() * list.length)] };
}

const PREVIEW_UNITS = 80;
const SECRET_PREVIEW = 'Зашифрованное сообщение';
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** A REST session for reading what the server holds, whose own sign-in alert is answered at once. */
async function serverView(stack, username, password) {
  const rest = await restAs(stack, username, password);
  const { alerts } = await rest.call('GET', '/devices/login-alerts');
  for (const alert of alerts) await rest.call('POST', `/devices/login-alerts/${alert.id}/confirm`);
  return rest;
}

/** The shared chats of two accounts: their direct chat and a group both are in. */
async function sharedChats(a, b) {
  const direct = await findChatId(a.rest, (s) => s.chat.type === 'direct' && s.peer?.id === b.rest.user.id);
  const group = await findChatId(a.rest, (s) => s.chat.type === 'group' && s.members?.some((m) => m.user_id === b.rest.user.id));
  return { direct, group };
}

/** A secret chat between the two sides, requested by a and accepted on b's page. */
async function openSecretChat(a, b) {
  const publicKey = await storeSecretKey(a.page, `${a.rest.user.id}:${b.rest.user.id}`);
  const chatId = (await a.rest.call('POST', '/chats/secret', { user_id: b.rest.user.id, public_key: publicKey })).chat.id;
  // The new chat's row comes with its realtime event. An event sent while a page that has just signed in is between
  // its sync and its realtime link reaches it no other way (a known gap): that page is reloaded, as a user would.
  await rowOf(b, chatId)
    .waitFor({ timeout: 20_000 })
    .catch(async () => {
      await b.page.reload();
      await rowOf(b, chatId).waitFor({ timeout: 60_000 });
    });
  await openChat(b, chatId);
  await b.page.getByRole('button', { name: 'Принять' }).click();
  await b.page.getByText('Секретный чат ожидает подтверждения').waitFor({ state: 'detached' });
  await openChat(a, chatId);
  await a.page.getByText('Запрос на секретный чат отправлен').waitFor({ state: 'detached' });
  return chatId;
}

const screenOf = (side, chatId) => side.page.locator(`.screen[data-chat-id="${chatId}"]`);
const rowOf = (side, chatId) => side.page.locator(`.row[data-chat-id="${chatId}"]`);
const anchor = (side, id) => screenOf(side, side.open).locator(`.message-anchor[data-message-id="${id}"]`);
const field = (side) => screenOf(side, side.open).locator('.composer textarea');

export async function openChat(side, chatId) {
  if (side.open === chatId && (await screenOf(side, chatId).count()) > 0) return;
  // A click that a redraw of the list swallowed is made again.
  for (let attempt = 1; ; attempt += 1) {
    try {
      await rowOf(side, chatId).click({ timeout: 10_000 });
      await screenOf(side, chatId).waitFor({ timeout: 10_000 });
      break;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
  side.open = chatId;
}

/** Opens the message's menu and picks the item (a menu item's name, or a function finding it in the menu); false
 * when the menu has no such item. A menu that a realtime redraw closed under the pointer is opened again. A pick
 * is done once its menu has closed (a pin's or a reaction's, when the server has answered). */
export async function menu(side, id, item) {
  for (let attempt = 1; ; attempt += 1) {
    let picked;
    try {
      picked = await pickFromMenu(side, id, item);
    } catch (error) {
      if (attempt === 3) throw error;
      await side.page.getByRole('button', { name: 'Закрыть меню' }).click({ position: { x: 4, y: 4 }, timeout: 2000 }).catch(() => undefined);
      continue;
    }
    if (picked) await side.page.getByRole('menu').waitFor({ state: 'detached' });
    return picked;
  }
}

async function pickFromMenu(side, id, item) {
  await anchor(side, id).locator('.bubble').first().click({ button: 'right', timeout: 5000 });
  const items = side.page.getByRole('menu');
  await items.waitFor({ timeout: 5000 });
  const entry = typeof item === 'string' ? items.getByRole('menuitem', { name: item, exact: true }) : item(items);
  if ((await entry.count()) === 0) {
    await side.page.getByRole('button', { name: 'Закрыть меню' }).click({ position: { x: 4, y: 4 }, timeout: 5000 });
    await items.waitFor({ state: 'detached', timeout: 5000 });
    return false;
  }
  await entry.click({ timeout: 5000 });
  return true;
}

async function typeAndSend(side, text) {
  await field(side).fill(text);
  await field(side).press('Enter');
  try {
    await screenOf(side, side.open).locator('.message-anchor').filter({ hasText: text }).first().waitFor();
  } catch (error) {
    throw new Error(`${error.message}\n${await sendState(side, text)}`);
  }
}

/** What a send that never showed left behind: the field, the server's copy, what covers the screen. */
async function sendState(side, text) {
  const held = (await serverMessages(side, side.open).catch(() => [])).some((m) => m.text === text);
  const page = await side.page
    .evaluate((open) => {
      const screens = document.querySelectorAll(`.screen[data-chat-id="${open}"]`);
      const screen = screens[0];
      const text = (el) => el.textContent.replace(/\s+/g, ' ').trim().slice(0, 120);
      return {
        screens: screens.length,
        field: screen?.querySelector('.composer textarea')?.value ?? null,
        focused: document.activeElement?.outerHTML.slice(0, 120) ?? null,
        lastBubbles: [...(screen?.querySelectorAll('.message-anchor') ?? [])].slice(-3).map(text),
        overlays: [...document.querySelectorAll('[role="dialog"], [role="menu"], [role="alert"], [role="status"]')].map(text),
      };
    }, side.open)
    .catch((error) => ({ unreadable: error.message }));
  return `server holds it: ${held}; page: ${JSON.stringify(page)}`;
}

/** Ids of the bubbles in the open chat's visible area (the list also draws some out of view, which it may drop). */
const shownIds = (side) =>
  screenOf(side, side.open).evaluate((el) => {
    const view = el.querySelector('.scroll.messages')?.getBoundingClientRect();
    const inView = (a) => {
      const box = a.getBoundingClientRect();
      return !view || (box.bottom > view.top && box.top < view.bottom);
    };
    return [...el.querySelectorAll('.message-anchor')].filter(inView).map((a) => a.getAttribute('data-message-id'));
  });

const serverMessages = async (side, chatId) =>
  (await side.rest.call('GET', `/chats/${chatId}/messages?limit=50`)).messages.filter((m) => !side.hidden.has(m.id));
// A pin of a message deleted for this side alone is not shown to it.
const serverPins = async (side, chatId) =>
  ((await side.rest.call('GET', `/chats/${chatId}/pinned-messages`)).pins ?? []).filter((p) => !side.hidden.has(p.message_id));

/** A message of the open chat that the page draws and the server holds, chosen by `rule`; null when none. */
async function shownMessage(side, random, rule = () => true) {
  const shown = new Set(await shownIds(side));
  const candidates = (await serverMessages(side, side.open)).filter((m) => shown.has(m.id) && rule(m));
  return candidates.length > 0 ? random.pick(candidates) : null;
}

/** The actions; each answers a line for the log, or null when it found nothing to act on. */
function actions(run) {
  const { chats, random } = run;
  const text = (what) => `${what} ${run.step}-${Math.floor(random.next() * 1e6)}`;
  const shared = () => random.pick([chats.direct, chats.group]);
  const own = (side) => (m) => m.sender_id === side.rest.user.id && !m.text.startsWith('[[');
  const plain = (m) => !m.text.startsWith('[[');
  return {
    async send(side) {
      await openChat(side, shared());
      const t = text('сообщение');
      await typeAndSend(side, t);
      return t;
    },
    async reply(side) {
      await openChat(side, shared());
      const target = await shownMessage(side, random, plain);
      if (!target || !(await menu(side, target.id, 'Ответить'))) return null;
      const t = text('ответ');
      await typeAndSend(side, t);
      return `${t} на ${target.id}`;
    },
    async edit(side) {
      await openChat(side, shared());
      const target = await shownMessage(side, random, own(side));
      if (!target || !(await menu(side, target.id, 'Изменить'))) return null;
      const t = text('правка');
      await field(side).fill(t);
      await field(side).press('Enter');
      // Saving sends the list to its end, which may leave a bubble further up undrawn: a drawn one shows the text.
      const edited = anchor(side, target.id).locator('.bubble .text');
      await waitUntil(
        async () =>
          (await edited.count()) > 0
            ? ((await edited.first().textContent()) ?? '').includes(t)
            : (await serverMessages(side, side.open)).some((m) => m.id === target.id && m.text === t),
        `the edit of ${target.id}`,
        30_000,
      );
      return `${target.id} -> ${t}`;
    },
    async deleteForMe(side) {
      await openChat(side, shared());
      const target = await shownMessage(side, random);
      if (!target || !(await menu(side, target.id, 'Удалить у себя'))) return null;
      side.hidden.add(target.id);
      await anchor(side, target.id).waitFor({ state: 'detached' });
      return target.id;
    },
    async deleteForEveryone(side) {
      await openChat(side, shared());
      const target = await shownMessage(side, random, own(side));
      if (!target || !(await menu(side, target.id, 'Удалить у всех'))) return null;
      const confirm = side.page.getByRole('dialog', { name: 'Удаление сообщения' });
      await confirm.getByRole('button', { name: 'Удалить' }).click();
      await anchor(side, target.id).waitFor({ state: 'detached' });
      return target.id;
    },
    async react(side) {
      await openChat(side, shared());
      const target = await shownMessage(side, random);
      const first = (items) => items.getByRole('group', { name: 'Быстрые реакции' }).getByRole('button').first();
      if (!target || !(await menu(side, target.id, first))) return null;
      return target.id;
    },
    async pin(side) {
      await openChat(side, shared());
      if ((await serverPins(side, side.open)).length >= 5) return null;
      const target = await shownMessage(side, random);
      if (!target || !(await menu(side, target.id, 'Закрепить'))) return null;
      return target.id;
    },
    async unpin(side) {
      await openChat(side, shared());
      const pinned = new Set((await serverPins(side, side.open)).map((p) => p.message_id));
      const target = await shownMessage(side, random, (m) => pinned.has(m.id));
      if (!target || !(await menu(side, target.id, 'Открепить'))) return null;
      return target.id;
    },
    async read(side) {
      const chatId = side.open === chats.direct ? chats.group : chats.direct;
      await openChat(side, chatId);
      return chatId;
    },
    async forward(side) {
      await openChat(side, shared());
      const target = await shownMessage(side, random, plain);
      if (!target) return null;
      const to = side.open === chats.direct ? chats.group : chats.direct;
      const title = (await rowOf(side, to).locator('.title').first().textContent()).trim();
      if (!(await menu(side, target.id, 'Переслать'))) return null;
      const dialog = side.page.getByRole('dialog', { name: 'Переслать' });
      await dialog.getByRole('option').filter({ hasText: title }).first().getByRole('button').nth(1).click();
      await dialog.getByRole('button', { name: 'Отправить', exact: true }).click();
      await dialog.waitFor({ state: 'detached' });
      return `${target.id} -> ${to}`;
    },
    async secret(side) {
      await openChat(side, chats.secret);
      const t = text('тайна');
      await typeAndSend(side, t);
      run.secretTexts.push(t);
      return t;
    },
  };
}

/** Weights of the actions: sends and replies keep the chats full enough for the rest. */
const ACTION_WEIGHTS = {
  send: 5, reply: 2, edit: 2, deleteForMe: 1, deleteForEveryone: 2, react: 1, pin: 1, unpin: 1, read: 2, forward: 1, secret: 1,
};

function pickAction(random) {
  const total = Object.values(ACTION_WEIGHTS).reduce((a, b) => a + b, 0);
  let at = random.next() * total;
  for (const [name, weight] of Object.entries(ACTION_WEIGHTS)) {
    at -= weight;
    if (at < 0) return name;
  }
  return 'send';
}

const cut = (t) => {
  const s = t.trim();
  return s.length > PREVIEW_UNITS ? `${s.slice(0, PREVIEW_UNITS)}...` : s;
};

/** What the server says the side's screen must show, in the same shape as `readScreen`. */
async function expectedScreen(side, run) {
  const [{ chats }, ...histories] = await Promise.all([side.rest.call('GET', '/chats'), ...run.chatIds().map((id) => serverMessages(side, id))]);
  const rows = {};
  for (const [at, chatId] of run.chatIds().entries()) {
    const summary = chats.find((s) => s.chat.id === chatId);
    const messages = histories[at];
    const last = messages.at(-1);
    const secret = summary.chat.type === 'secret';
    // A seeded service record (a payment, a call) has preview rules of its own; its row is not compared.
    const record = last?.text.startsWith('[[') && !secret;
    rows[chatId] = {
      preview: record ? null : !last ? 'Нет сообщений' : secret ? SECRET_PREVIEW : cut(last.text),
      unread: chatId === side.open ? 0 : summary.unread_count ?? 0,
    };
  }
  const messages = histories[run.chatIds().indexOf(side.open)];
  const secretText = new Map(messages.map((m, i) => [m.id, run.secretTexts[i]]));
  const textOf = (m) => (side.open === run.chats.secret ? secretText.get(m.id) : m.text);
  const pins = await serverPins(side, side.open);
  return {
    rows,
    open: messages.map((m) => ({ id: m.id, text: textOf(m) })),
    pins: pins.length,
    // A pin older than the newest page comes with its message.
    pinTexts: pins.map((p) => messages.find((m) => m.id === p.message_id) ?? p.message).filter(Boolean).map(textOf).filter((t) => t !== undefined),
  };
}

/** What the page draws: each shared chat's row, the open chat's bubbles (id and text), the pinned bar. The open
 * chat is read at its end, where a reader scrolled up by a menu or a quote would go back with the end button. */
async function readScreen(side, run) {
  return side.page.evaluate(
    async ({ chatIds, open }) => {
      const scroller = document.querySelector(`.screen[data-chat-id="${open}"] .scroll.messages`);
      if (scroller && scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight > 1) {
        scroller.scrollTop = scroller.scrollHeight;
        // The list draws the items near its new end over the next frames.
        for (let i = 0; i < 3; i += 1) await new Promise((r) => requestAnimationFrame(r));
      }
      const rows = {};
      for (const id of chatIds) {
        const row = document.querySelector(`.row[data-chat-id="${id}"]`);
        rows[id] = row
          ? { preview: row.querySelector('.preview')?.textContent.replace(/\s+/g, ' ').trim() ?? '', unread: Number(row.querySelector('.unread')?.textContent ?? 0) }
          : null;
      }
      const screen = document.querySelector(`.screen[data-chat-id="${open}"]`);
      const bubbles = [...(screen?.querySelectorAll('.message-anchor') ?? [])].map((a) => ({
        id: a.getAttribute('data-message-id'),
        text: a.querySelector('.bubble .text')?.textContent.trim() ?? a.querySelector('.bubble')?.textContent.trim() ?? '',
      }));
      const bar = screen?.querySelector('.pinned-bar');
      const counter = bar?.querySelector('.counter')?.textContent ?? '';
      return {
        rows,
        open: bubbles,
        pins: !bar ? 0 : counter === '' ? 1 : Number(counter.split('/')[1]),
        pinLabel: bar?.querySelector('.label')?.textContent.trim() ?? '',
      };
    },
    { chatIds: run.chatIds(), open: side.open },
  );
}

/** The differences between what the page shows and what the server holds; empty when they agree. */
function differences(shown, want) {
  const out = [];
  for (const [id, row] of Object.entries(want.rows)) {
    const seen = shown.rows[id];
    if (!seen) out.push(`row ${id} missing`);
    else if ((row.preview !== null && seen.preview !== row.preview) || seen.unread !== row.unread) out.push(`row ${id}: shows ${JSON.stringify(seen)}, server ${JSON.stringify(row)}`);
  }
  const held = new Set(want.open.map((m) => m.id));
  const extra = shown.open.filter((m) => !held.has(m.id));
  if (extra.length > 0) out.push(`bubbles the server does not hold: ${JSON.stringify(extra)}`);
  // The timeline may draw only the messages near its end: that end must match.
  const tail = Math.min(want.open.length, 8);
  const wantTail = want.open.slice(-tail);
  const shownTail = shown.open.slice(-tail);
  const sameText = (m, i) => m.text.startsWith('[[') || shownTail[i].text.startsWith(m.text);
  const tailOk = wantTail.length === shownTail.length && wantTail.every((m, i) => m.id === shownTail[i].id && sameText(m, i));
  if (!tailOk) out.push(`open chat ends with ${JSON.stringify(shownTail)}, server ${JSON.stringify(wantTail)}`);
  if (shown.pins !== want.pins) out.push(`pins: shows ${shown.pins}, server ${want.pins}`);
  // A pinned service record (a payment, a call) shows its own preview in the bar.
  else if (want.pins > 0 && !want.pinTexts.some((t) => t.startsWith('[[') || shown.pinLabel.startsWith(t.slice(0, 20)))) out.push(`pinned bar shows "${shown.pinLabel}", pins ${JSON.stringify(want.pinTexts)}`);
  return out;
}

/** Waits for the side's screen to agree with the server; fails with the seed and what differs. */
async function checkSide(side, run, when) {
  let last = [];
  for (const end = Date.now() + 12_000; Date.now() < end; ) {
    last = differences(await readScreen(side, run), await expectedScreen(side, run));
    if (last.length === 0) return;
    await pause(250);
  }
  assert.fail(`seed ${run.seed} (replay with KORVALLIN_STATE_SEED=${run.seed}), ${side.name} ${when}, step ${run.step}:\n${last.join('\n')}\nlast actions:\n${run.log.slice(-12).join('\n')}`);
}

/** A checkpoint: both sides as they are, then each after switching to its other shared chat and back. */
export async function checkpoint(run, sides, when) {
  for (const side of sides) await checkSide(side, run, when);
  for (const side of sides) {
    const back = side.open;
    const other = back === run.chats.direct ? run.chats.group : run.chats.direct;
    await openChat(side, other);
    await checkSide(side, run, `${when}, switched to another chat`);
    await openChat(side, back);
    await checkSide(side, run, `${when}, switched back`);
  }
}

/** Runs the seeded sequence on the two sides, checking every CHECK_EVERY steps and at the end. */
export async function runSequence(run, sides) {
  const act = actions(run);
  for (run.step = 1; run.step <= STEPS; run.step += 1) {
    const side = run.random.pick(sides);
    const name = pickAction(run.random);
    let done;
    try {
      done = await act[name](side);
    } catch (error) {
      throw new Error(`seed ${run.seed} (replay with KORVALLIN_STATE_SEED=${run.seed}), step ${run.step} ${side.name} ${name}: ${error.message}\n${run.log.slice(-12).join('\n')}`);
    }
    run.log.push(`${run.step} ${side.name} ${name}: ${done ?? 'nothing to act on'}`);
    if (run.step % CHECK_EVERY === 0) await checkpoint(run, sides, `after ${run.step} actions`);
  }
}

/** The run's shared state: the seed, its generator, the chats and the log. */
function newRun(seed, chats) {
  return {
    seed,
    random: randomFrom(seed),
    chats,
    step: 0,
    log: [],
    secretTexts: [],
    chatIds: () => [chats.direct, chats.group, chats.secret],
  };
}

/** One side: an account's page, its REST view of the server, its messages deleted for it alone. */
const newSide = (name, page, rest) => ({ name, page, rest, open: null, hidden: new Set() });

/** The two sides of a run, demo and alice, each with its REST view; `label` names each side's page in reports. */
export async function twoSides(stack, label = () => '') {
  return [
    newSide(`demo${label('demo')}`, null, await serverView(stack, 'demo', 'demo12345')),
    newSide(`alice${label('alice')}`, null, await serverView(stack, 'alice', 'alice12345')),
  ];
}

/** Once both pages are signed in: the shared chats and a secret chat, both sides on their direct chat. */
export async function startRun(a, b) {
  const chats = await sharedChats(a, b);
  chats.secret = await openSecretChat(a, b);
  for (const side of [a, b]) await openChat(side, chats.direct);
  return newRun(SEED, chats);
}
