// The call screens of the real web app, two users in two browser contexts against the fake server:
// the header's call button, the ringing card with its tone, the call dock, the rail, a screen share,
// the volume menu and the end. A direct call goes through the fake server's conference; a group call
// is carried by the page's own mesh.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { unexpected, waitUntil } from './harness.js';
import { dock, dockSeconds, grows, inboundAudio, shots, startCallStack, userPage as openUserPage } from './callPages.js';

const USERS = [
  { username: 'caller_a', password: 'caller12345', first_name: 'Анна', last_name: 'Звонкова' },
  { username: 'callee_b', password: 'callee12345', first_name: 'Борис', last_name: 'Ответов' },
  { username: 'late_c', password: 'latecomer123', first_name: 'Вера', last_name: 'Поздняя' },
];

let stack;
let groupId;
let directId;
let trioId;

before(async () => {
  stack = await startCallStack({
    users: USERS,
    chats: [
      { type: 'group', title: 'Созвон', members: [USERS[0].username, USERS[1].username] },
      { type: 'direct', members: [USERS[0].username, USERS[1].username] },
      { type: 'group', title: 'Тройка', members: USERS.map((u) => u.username) },
    ],
  });
  [groupId, directId, trioId] = stack.seeded.chats.map((c) => c.id);
});

after(async () => {
  await stack?.stop();
});

const userPage = (user, chatId) => openUserPage(stack, user, chatId);

const ringtone = (page) =>
  page.evaluate(() =>
    window.__sounds
      .filter((s) => s.src.endsWith('/audio/incoming-call.mp3'))
      .map(({ element }) => ({ paused: element.paused, time: element.currentTime })),
  );

/** A presses the header's call button, B's card rings with its tone, B accepts: both docks show the running
 * duration (and, in a call of two, two tiles), and each side hears the other. `cardShot` names the card's screenshots. */
async function ringAcceptTalk(a, b, { cardShot, ofTwo = true } = {}) {
  await a.page.getByRole('button', { name: 'Позвонить' }).click();
  const card = b.page.getByRole('dialog', { name: 'Анна Звонкова' });
  await card.waitFor({ timeout: 8000 });
  await b.page.waitForFunction(() =>
    window.__sounds.some(({ element, src }) => src.endsWith('/audio/incoming-call.mp3') && !element.paused && element.currentTime > 0),
  );
  if (cardShot) await shots(b.page, cardShot);

  await card.getByRole('button', { name: 'Принять' }).click();
  await card.waitFor({ state: 'detached' });
  assert.deepEqual((await ringtone(b.page)).map((r) => r.paused), [true]);

  for (const side of [a, b]) {
    await dock(side.page).getByText(/^\d\d:\d\d$/).waitFor({ timeout: 20_000 });
    if (ofTwo) assert.equal(await dock(side.page).locator('.tile:not(.screen-tile)').count(), 2);
    await grows(() => inboundAudio(side.page), 'inbound audio');
  }
}

test('a direct call through the conference: ring, accept, talk, minimise, share a screen, set a volume, hang up', async () => {
  const a = await userPage(USERS[0], directId);
  const b = await userPage(USERS[1], directId);
  try {
    await ringAcceptTalk(a, b);
    const [room] = (await stack.server.control('conference')).rooms;
    assert.equal(room.participants.length, 2);
    await shots(b.page, 'direct-call');

    await b.page.getByRole('button', { name: 'Свернуть звонок' }).click();
    const rail = b.page.getByRole('group', { name: 'Управление звонком' });
    await rail.getByRole('button', { name: 'Выключить микрофон' }).waitFor();
    assert.match((await rail.locator('[aria-live="polite"]').textContent()).trim(), /^\d\d:\d\d$/);

    await dock(a.page).getByRole('button', { name: 'Screen share' }).click();
    const picker = a.page.getByRole('dialog', { name: 'Демонстрация экрана' });
    await picker.getByRole('button', { name: 'Поделиться' }).click();
    await picker.waitFor({ state: 'detached' });

    await rail.getByRole('button', { name: 'Развернуть звонок' }).first().click();
    const share = dock(b.page).getByRole('button', { name: 'Демонстрация Анна Звонкова' });
    await share.waitFor({ timeout: 20_000 });
    await b.page.waitForFunction(() => [...document.querySelectorAll('.screen-tile video, .stage video')].some((v) => v.videoWidth > 0));
    await shots(b.page, 'direct-screen-share');

    await dock(b.page).getByRole('button', { name: 'Анна Звонкова', exact: true }).click({ button: 'right' });
    const menu = b.page.getByRole('dialog', { name: 'Громкость в звонке Анна Звонкова' });
    await menu.getByRole('button', { name: 'Заглушить' }).waitFor();
    await b.page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });

    // A direct call ends for both when one side hangs up.
    await dock(a.page).getByRole('button', { name: 'End call' }).click();
    for (const side of [a, b]) {
      await dock(side.page).waitFor({ state: 'detached', timeout: 15_000 });
      assert.equal(await side.page.getByRole('group', { name: 'Управление звонком' }).count(), 0);
      await side.page.locator(`.screen[data-chat-id="${directId}"]`).waitFor();
    }
    // Each side leaves the room on its own after the dock has gone.
    await waitUntil(async () => (await stack.server.control('conference')).rooms.length === 0, 'both sides out of the room');
    for (const side of [a, b]) assert.deepEqual(unexpected(side.errors, []), []);
  } finally {
    await a.context.close();
    await b.context.close();
  }
});

test('two users in a group: ring, accept, talk, set a volume, stage a camera, minimise, share a screen, hang up', async () => {
  const a = await userPage(USERS[0], groupId);
  const b = await userPage(USERS[1], groupId);
  try {
    await ringAcceptTalk(a, b, { cardShot: 'incoming-card' });
    await shots(a.page, 'one-to-one');

    await dock(b.page).getByRole('button', { name: 'Анна Звонкова', exact: true }).click({ button: 'right' });
    const menu = b.page.getByRole('dialog', { name: 'Громкость в звонке Анна Звонкова' });
    await menu.getByRole('button', { name: 'Заглушить' }).waitFor();
    await shots(b.page, 'volume-menu');
    await b.page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });

    // A camera in a group call takes the stage; two clicks open it over the window, Escape closes it.
    await dock(b.page).getByRole('button', { name: 'Video' }).click();
    const stage = dock(a.page).getByRole('button', { name: 'Видео Борис Ответов' });
    await stage.waitFor({ timeout: 20_000 });
    await a.page.waitForFunction(() => [...document.querySelectorAll('.stage video')].some((v) => v.videoWidth > 0));
    await shots(a.page, 'stage');
    await stage.click();
    await stage.click();
    const layer = a.page.getByRole('dialog', { name: 'Видео Борис Ответов' });
    await layer.waitFor();
    await shots(a.page, 'full-window');
    await a.page.keyboard.press('Escape');
    await layer.waitFor({ state: 'detached' });
    // B's camera going off leaves A's stage at once, and coming back takes it again.
    await dock(b.page).getByRole('button', { name: 'Video' }).click();
    await stage.waitFor({ state: 'detached', timeout: 5000 });
    await dock(b.page).getByRole('button', { name: 'Video' }).click();
    await stage.waitFor({ timeout: 20_000 });
    await dock(b.page).getByRole('button', { name: 'Video' }).click();
    await stage.waitFor({ state: 'detached', timeout: 5000 });

    await b.page.getByRole('button', { name: 'Свернуть звонок' }).click();
    const rail = b.page.getByRole('group', { name: 'Управление звонком' });
    await rail.getByRole('button', { name: 'Выключить микрофон' }).waitFor();
    assert.match((await rail.locator('[aria-live="polite"]').textContent()).trim(), /^\d\d:\d\d$/);
    await shots(b.page, 'rail');

    await dock(a.page).getByRole('button', { name: 'Screen share' }).click();
    const picker = a.page.getByRole('dialog', { name: 'Демонстрация экрана' });
    await picker.getByRole('button', { name: '720p' }).click();
    await shots(a.page, 'picker');
    await picker.getByRole('button', { name: 'Поделиться' }).click();
    await picker.waitFor({ state: 'detached' });

    await rail.getByRole('button', { name: 'Развернуть звонок' }).first().click();
    const share = dock(b.page).getByRole('button', { name: 'Демонстрация Анна Звонкова' });
    await share.waitFor({ timeout: 20_000 });
    await shots(b.page, 'screen-share');

    // A group call goes on for whoever stays: A leaves, B sees A's tiles go, then B hangs up too.
    await dock(a.page).getByRole('button', { name: 'End call' }).click();
    await dock(a.page).waitFor({ state: 'detached', timeout: 15_000 });
    await share.waitFor({ state: 'detached', timeout: 15_000 });
    await dock(b.page).getByRole('button', { name: 'End call' }).click();
    for (const side of [a, b]) {
      await dock(side.page).waitFor({ state: 'detached', timeout: 15_000 });
      assert.equal(await side.page.getByRole('group', { name: 'Управление звонком' }).count(), 0);
      await side.page.locator(`.screen[data-chat-id="${groupId}"]`).waitFor();
    }
    for (const side of [a, b]) assert.deepEqual(unexpected(side.errors, []), []);
  } finally {
    await a.context.close();
    await b.context.close();
  }
});

test('three users in a group: two talk, the third joins late from the header\'s call strip, all hang up', async () => {
  const a = await userPage(USERS[0], trioId);
  const b = await userPage(USERS[1], trioId);
  let c;
  try {
    await ringAcceptTalk(a, b, { ofTwo: false });
    // The call runs long enough that a timer counting from the join would be seen to lag.
    await waitUntil(async () => (await dockSeconds(a.page)) >= 3, "A's call has run 3 s");
    c = await userPage(USERS[2], trioId);
    const strip = c.page.getByRole('button', { name: 'Голосовой чат · 2 участника Войти' });
    await strip.waitFor({ timeout: 15_000 });
    await shots(c.page, 'call-strip');
    await strip.click();
    for (const side of [a, b, c]) {
      await side.page.waitForFunction(() => document.querySelectorAll('[aria-label="Звонок"] .tile:not(.screen-tile)').length === 3, null, { timeout: 20_000 });
    }
    await grows(() => inboundAudio(c.page), 'inbound audio of the late joiner');
    // The joiner's timer counts from the call's start, not from the join.
    const [started, joined] = [await dockSeconds(a.page), await dockSeconds(c.page)];
    assert.ok(Math.abs(started - joined) <= 1, `A's call has run ${started} s, C's timer says ${joined} s`);
    await shots(c.page, 'group-of-three');

    for (const side of [c, b, a]) {
      await dock(side.page).getByRole('button', { name: 'End call' }).click();
      await dock(side.page).waitFor({ state: 'detached', timeout: 15_000 });
    }
    for (const side of [a, b, c]) assert.deepEqual(unexpected(side.errors, []), []);
  } finally {
    await a.context.close();
    await b.context.close();
    await c?.context.close();
  }
});
