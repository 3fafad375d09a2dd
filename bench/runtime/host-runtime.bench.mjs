// The host's runtime under load, through `korvallin-cli --serve` against the fake server:
//  - 200 list_chats held 5 s by the server: latency of inline commands (api_base) meanwhile, and
//    the delay of realtime events pushed meanwhile (push sent -> event line read);
//  - list_chats of the benchmark account's 1,000 chats (request line -> answer line).
// Run: node bench/runtime/host-runtime.bench.mjs   (KORVALLIN_BUILD_DIR picks the build; default build/)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { startHost } from './serve_host.mjs';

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
