// The host's runtime under load, through `korvallin-cli --serve` against the fake server:
//  - 200 list_chats held 5 s by the server: latency of inline commands (api_base) meanwhile, and
//    the delay of realtime events pushed meanwhile (push sent -> event line read);
//  - list_chats of the benchmark account's 1,000 chats (request line -> answer line).
// Run: node bench/runtime/host-runtime.bench.mjs   (KORVALLIN_BUILD_DIR picks the build; default build/)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startDevServer } from '../../tools/devserver/testing/start.js';

const BUILD = process.env.KORVALLIN_BUILD_DIR ?? path.resolve('build');
const HELD = 200;
const HOLD_MS = 5000;
const INLINE_CALLS = 200;
const EVENTS = 50;
const LIST_RUNS = 10;

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { n: s.length, median: at(0.5), p99: at(0.99), max: s[s.length - 1] };
};
const ms = (x) => `${x.toFixed(2)} ms`;
const sleep = (t) => new Promise((r) => setTimeout(r, t));

// One host process speaking the line protocol; answers and events are matched by id and type.
function startHost(url, dir) {
  const child = spawn(path.join(BUILD, 'korvallin-cli'), ['--data-dir', path.join(dir, 'data'), '--serve'], {
    env: { ...process.env, KORVALLIN_SERVER_URL: url, XDG_CONFIG_HOME: path.join(dir, 'config'),
           DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(dir, 'no-bus')}` },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const waiting = new Map();
  const eventWaiters = [];
  let nextId = 1;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const at = performance.now();
    const msg = JSON.parse(line);
    if ('event' in msg) {
      for (const w of eventWaiters.splice(0)) w(msg, at);
      return;
    }
    waiting.get(msg.id)?.({ ...msg, at });
    waiting.delete(msg.id);
  });
  return {
    call(name, args = {}) {
      const id = nextId++;
      const sent = performance.now();
      const answer = new Promise((resolve) => waiting.set(id, resolve));
      child.stdin.write(`${JSON.stringify({ id, name, args })}\n`);
      return answer.then((a) => ({ ...a, ms: a.at - sent }));
    },
    nextEvent() { return new Promise((resolve) => eventWaiters.push((msg, at) => resolve({ msg, at }))); },
    async stop() {
      child.stdin.end();
      await new Promise((r) => child.on('exit', r));
    },
  };
}

// A fake server with `serverOptions`, and a host signed in as `user`, for the length of `body`.
async function withSignedInHost(serverOptions, user, body) {
  const server = await startDevServer(serverOptions);
  const dir = mkdtempSync(path.join(tmpdir(), 'korvallin-runtime-bench-'));
  const host = startHost(server.url, dir);
  try {
    const login = await host.call('login', user);
    if (!login.ok) throw new Error(`login: ${JSON.stringify(login.error)}`);
    return await body(server, host);
  } finally {
    await host.stop();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

function underHeldRequests() {
  return withSignedInHost({ demo: true }, { username: 'demo', password: 'demo12345' }, async (server, host) => {
    await host.call('connect_realtime');
    await host.nextEvent();  // "connected"
    await server.control('delay', { path: '/chats', ms: HOLD_MS, count: HELD });
    const held = Array.from({ length: HELD }, () => host.call('list_chats'));
    await sleep(300);  // every held request is on the wire

    const inline = [];
    for (let i = 0; i < INLINE_CALLS; i += 1) {
      inline.push((await host.call('api_base')).ms);
      await sleep(5);
    }
    const delays = [];
    for (let i = 0; i < EVENTS; i += 1) {
      const seen = host.nextEvent();
      const pushed = performance.now();
      await server.control('ws/push', { type: 'bench.tick', payload: { i } });
      const { at } = await seen;
      delays.push(at - pushed);
    }
    const answers = await Promise.all(held);
    return { inline: stats(inline), events: stats(delays), heldOk: answers.filter((a) => a.ok).length };
  });
}

function listOfThousandChats() {
  return withSignedInHost({ large: true }, { username: 'bench', password: 'bench12345' }, async (server, host) => {
    const runs = [];
    let chats = 0;
    for (let i = 0; i < LIST_RUNS; i += 1) {
      const answer = await host.call('list_chats');
      if (!answer.ok) throw new Error(`list_chats: ${JSON.stringify(answer.error)}`);
      chats = answer.value.chats.length;
      runs.push(answer.ms);
    }
    return { chats, list: stats(runs) };
  });
}

const held = await underHeldRequests();
console.log(`with ${HELD} list_chats held ${HOLD_MS / 1000} s by the server (${held.heldOk} answered after the hold):`);
console.log(`  inline api_base   n=${held.inline.n}  median ${ms(held.inline.median)}  p99 ${ms(held.inline.p99)}  max ${ms(held.inline.max)}`);
console.log(`  realtime event    n=${held.events.n}  median ${ms(held.events.median)}  p99 ${ms(held.events.p99)}  max ${ms(held.events.max)}  (push request sent -> event line read)`);
const list = await listOfThousandChats();
console.log(`list_chats of ${list.chats} chats, mirrored into the store: n=${list.list.n}  median ${ms(list.list.median)}  p99 ${ms(list.list.p99)}`);
