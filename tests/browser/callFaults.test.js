// Calls through network faults, web pages against the fake server: a ring placed while the callee's link was
// away, a group member whose realtime link was cut (it rejoins; a call that ended meanwhile ends on its screen),
// and a member whose browser froze long enough for its peer links to die.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { waitUntil } from './harness.js';
import { dock, grows, inboundAudio, startCallStack, userPage as openUserPage } from './callPages.js';
import { cutSocket, peerClient, socketsOf } from './reconnectGap.js';

// Passwords are the name and "12345", as the REST peer of reconnectGap.js signs in.
const USERS = [
  { username: 'fault_a', password: 'fault_a12345', first_name: 'Анна', last_name: 'Звонкова' },
  { username: 'fault_b', password: 'fault_b12345', first_name: 'Борис', last_name: 'Ответов' },
  { username: 'fault_c', password: 'fault_c12345', first_name: 'Вера', last_name: 'Сбойная' },
];

let stack;
let directId;
let trioId;
let ids;

before(async () => {
  // Pings every second; a socket that leaves one unanswered for 5 s is dropped, as a lost network is.
  stack = await startCallStack(
    {
      users: USERS,
      chats: [
        { type: 'direct', members: [USERS[0].username, USERS[1].username] },
        { type: 'group', title: 'Сбои', members: USERS.map((u) => u.username) },
      ],
    },
    undefined,
    { wsPing: 1, wsPongTimeout: 5 },
  );
  [directId, trioId] = stack.seeded.chats.map((c) => c.id);
  ids = USERS.map((u) => stack.seeded.users[u.username]);
});

after(async () => {
  await stack?.stop();
});

/** The connections of the page that carry media now. */
const connectedLinks = (page) => page.evaluate(() => window.__connections.filter((pc) => pc.connectionState === 'connected').length);

const tiles = (page) => page.evaluate(() => document.querySelectorAll('[aria-label="Звонок"] .tile:not(.screen-tile)').length);

/** The group's running call as the server keeps it, read by one of its members. */
async function serverCall() {
  const as = await peerClient(stack.server, USERS[0].username);
  const reply = await as('GET', `/chats/${trioId}`);
  return reply.chat?.active_group_call ?? reply.active_group_call ?? null;
}

/** A calls the trio, B and C accept: every dock shows three people and C hears. */
async function callOfThree(a, b, c) {
  await a.page.getByRole('button', { name: 'Позвонить' }).click();
  for (const side of [b, c]) {
    const card = side.page.getByRole('dialog', { name: 'Анна Звонкова' });
    await card.waitFor({ timeout: 15_000 });
    await card.getByRole('button', { name: 'Принять' }).click();
  }
  for (const side of [a, b, c]) {
    await waitUntil(async () => (await tiles(side.page)) === 3 && (await connectedLinks(side.page)) === 2, 'three people linked', 30_000);
  }
  await grows(() => inboundAudio(c.page), "C's inbound audio");
}

test('a call placed while the callee\'s link is away rings once it is back, and stops at the caller\'s end', async () => {
  const a = await openUserPage(stack, USERS[0], directId);
  const b = await openUserPage(stack, USERS[1], directId);
  try {
    await cutSocket(stack.server, ids[1], async () => {
      await a.page.getByRole('button', { name: 'Позвонить' }).click();
      await dock(a.page).getByText('Звоним...').waitFor({ timeout: 15_000 });
    });
    const card = b.page.getByRole('dialog', { name: 'Анна Звонкова' });
    await card.waitFor({ timeout: 15_000 });
    await dock(a.page).getByRole('button', { name: 'End call' }).click();
    await card.waitFor({ state: 'detached', timeout: 15_000 });
    await dock(a.page).waitFor({ state: 'detached', timeout: 15_000 });
  } finally {
    await a.context.close();
    await b.context.close();
  }
});

test('a member whose link was cut is in the call again once back; a call that ended meanwhile ends on its screen', async () => {
  const [a, b, c] = [await openUserPage(stack, USERS[0], trioId), await openUserPage(stack, USERS[1], trioId), await openUserPage(stack, USERS[2], trioId)];
  try {
    await callOfThree(a, b, c);
    await cutSocket(stack.server, ids[2], () =>
      waitUntil(async () => !(await serverCall())?.participant_ids.includes(ids[2]), 'C taken out of the call'),
    );
    await waitUntil(async () => (await serverCall())?.participant_ids.includes(ids[2]), 'C back in the call on the server');

    // A and B hang up while C's link is away: the server ends the call, and C learns it once back.
    await cutSocket(stack.server, ids[2], async () => {
      for (const side of [a, b]) {
        await dock(side.page).getByRole('button', { name: 'End call' }).click();
        await dock(side.page).waitFor({ state: 'detached', timeout: 15_000 });
      }
      await waitUntil(async () => (await serverCall()) === null, 'the call over on the server');
    });
    await dock(c.page).waitFor({ state: 'detached', timeout: 15_000 });
  } finally {
    for (const side of [a, b, c]) await side.context.close();
  }
});

/** Every process of the browser started with `marker` among its switches: its own and all below it. */
function browserProcesses(marker) {
  const [main] = execFileSync('pgrep', ['-o', '-f', '--', marker], { encoding: 'utf8' }).split('\n').map(Number).filter(Boolean);
  const table = execFileSync('ps', ['-e', '-o', 'pid=,ppid='], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().split(/\s+/).map(Number))
    .filter(([pid]) => pid);
  const tree = [main];
  for (let i = 0; i < tree.length; i += 1) for (const [pid, ppid] of table) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

test('a member whose browser froze until its peer links died hears and is heard by everyone again', { timeout: 300_000 }, async () => {
  // C's own browser, so that freezing it stops nobody else: no close, no reset, as a network that just goes.
  const marker = `--korvallin-frozen-member=${process.pid}`;
  const frozenBrowser = await stack.launch([marker]);
  const [a, b] = [await openUserPage(stack, USERS[0], trioId), await openUserPage(stack, USERS[1], trioId)];
  const c = await openUserPage({ ...stack, browser: frozenBrowser }, USERS[2], trioId);
  const tree = browserProcesses(marker);
  const signal = (name) => {
    for (const pid of tree) {
      try {
        process.kill(pid, name);
      } catch {
        // gone already
      }
    }
  };
  try {
    await callOfThree(a, b, c);
    // Whether a link of now ever fails: the lower id's ICE restart takes a failed link on at once.
    for (const side of [a, b]) {
      await side.page.evaluate(() => {
        window.__linksBeforeFreeze = window.__connections.filter((pc) => pc.connectionState === 'connected');
        for (const pc of window.__linksBeforeFreeze) {
          pc.addEventListener('connectionstatechange', () => {
            if (pc.connectionState === 'failed' || pc.connectionState === 'closed') pc.__died = true;
          });
        }
      });
    }
    signal('SIGSTOP');
    try {
      await waitUntil(async () => (await socketsOf(stack.server, ids[2])) === 0, "the server drops C's silent socket", 30_000);
      // The links to C are dead on both other sides before C runs again.
      for (const side of [a, b]) {
        await waitUntil(
          () => side.page.evaluate(() => window.__linksBeforeFreeze.some((pc) => pc.__died)),
          'a link to C dead',
          90_000,
        ).catch(async (error) => {
          console.log('DIAG', await side.page.evaluate(() => ({ before: window.__linksBeforeFreeze.map((pc) => [pc.connectionState, pc.iceConnectionState, pc.signalingState]), all: window.__connections.map((pc) => [pc.connectionState, pc.iceConnectionState, pc.signalingState]) })));
          throw error;
        });
      }
    } finally {
      signal('SIGCONT');
    }
    for (const side of [a, b, c]) {
      await waitUntil(async () => (await connectedLinks(side.page)) === 2 && (await tiles(side.page)) === 3, 'the mesh whole again', 60_000);
    }
    await grows(() => inboundAudio(c.page), "C's inbound audio after the freeze");
    assert.ok((await serverCall())?.participant_ids.includes(ids[2]), 'C in the call on the server');
  } finally {
    await a.context.close();
    await b.context.close();
    await frozenBrowser.close();
  }
});
