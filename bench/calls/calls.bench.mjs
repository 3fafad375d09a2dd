// Calls in web mode, Debian's Chromium against the fake server on loopback:
// - signal latency page -> server -> page over the real sockets, 500 signals one after another;
// - the speaking analyser's cost per frame with 10 remote streams playing a tone;
// - signal latency through two desktop hosts (`korvallin-cli --serve`): request line -> event line.
// Run: node bench/calls/calls.bench.mjs   (KORVALLIN_BUILD_DIR picks the build; default build/)
import { mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildCallsPage, CHROMIUM_ARGS } from '../../tests/browser/harness.js';
import { startHost } from '../runtime/serve_host.mjs';

const SIGNALS = 500;
const FRAMES = 300;
const STREAMS = 10;

const appDir = await buildCallsPage('calls', { __APP_VERSION__: JSON.stringify('bench') });
const server = await startDevServer({ demo: true, appDir });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [...CHROMIUM_ARGS, '--autoplay-policy=no-user-gesture-required'],
});

async function signedInPage(username, password) {
  const page = await (await browser.newContext()).newPage();
  await page.goto(`${server.url}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  const id = await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, password]);
  await page.waitForFunction(() => window.harness.isConnected());
  return { page, id };
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
const ms = (v) => `${v.toFixed(2)} ms`;

try {
  const sender = await signedInPage('demo', 'demo12345');
  const receiver = await signedInPage('alice', 'alice12345');
  // Both pages run in one browser process: performance.timeOrigin + now() is one clock for both.
  await receiver.page.evaluate(() => {
    window.arrivals = new Map();
    const { signals } = window.harness;
    const push = signals.push.bind(signals);
    signals.push = (entry) => {
      window.arrivals.set(entry.payload.seq, performance.timeOrigin + performance.now());
      return push(entry);
    };
  });
  const latencies = [];
  for (let seq = 0; seq < SIGNALS; seq += 1) {
    const sentAt = await sender.page.evaluate(
      async ([target, n]) => {
        const at = performance.timeOrigin + performance.now();
        await window.harness.sendSignal(target, 'bench-call', 'ice', { seq: n, candidate: { candidate: 'candidate:1 1 udp 1 127.0.0.1 9 typ host' } });
        return at;
      },
      [receiver.id, seq],
    );
    const arrivedAt = await receiver.page.evaluate(async (n) => {
      while (!window.arrivals.has(n)) await new Promise((r) => setTimeout(r, 0));
      return window.arrivals.get(n);
    }, seq);
    latencies.push(arrivedAt - sentAt);
  }
  latencies.sort((a, b) => a - b);
  console.log(
    `signal latency page -> server -> page (web mode, ${SIGNALS} signals): median ${ms(percentile(latencies, 0.5))}, ` +
      `p99 ${ms(percentile(latencies, 0.99))} (aim: median under 5 ms, p99 under 20 ms)`,
  );

  const costs = await sender.page.evaluate(
    async ([streams, frames]) => {
      const samples = [];
      // Each frame of the analyser is timed from its start to its end.
      window.requestAnimationFrame = (cb) =>
        setTimeout(() => {
          const t0 = performance.now();
          cb(t0);
          samples.push(performance.now() - t0);
        }, 16);
      const context = new AudioContext();
      const sources = [];
      for (let i = 0; i < streams; i += 1) {
        const tone = context.createOscillator();
        tone.frequency.value = 200 + i * 40;
        const out = context.createMediaStreamDestination();
        tone.connect(out);
        tone.start();
        sources.push({ userId: `u${i}`, stream: out.stream });
      }
      const stop = window.calls.startSpeakingAnalyser(() => sources);
      while (samples.length < frames) await new Promise((r) => setTimeout(r, 50));
      stop();
      return samples.slice(5); // the first frames build the analysers
    },
    [STREAMS, FRAMES],
  );
  costs.sort((a, b) => a - b);
  console.log(
    `speaking analyser per frame, ${STREAMS} remote streams (${costs.length} frames): median ${ms(percentile(costs, 0.5))}, ` +
      `p99 ${ms(percentile(costs, 0.99))} (aim: under 2 ms)`,
  );

  const cli = path.join(process.env.KORVALLIN_BUILD_DIR ?? path.resolve('build'), 'korvallin-cli');
  if (existsSync(cli)) {
    const hostDir = await mkdtemp(path.join(tmpdir(), 'calls-bench-hosts-'));
    const caller = startHost(server.url, path.join(hostDir, 'demo'));
    const callee = startHost(server.url, path.join(hostDir, 'alice'));
    try {
      await caller.call('login', { username: 'demo', password: 'demo12345' });
      const { value: alice } = await callee.call('login', { username: 'alice', password: 'alice12345' });
      await callee.call('connect_realtime');
      await callee.nextEvent(); // connected
      const hostLatencies = [];
      for (let seq = 0; seq < SIGNALS; seq += 1) {
        const arrived = callee.nextEvent();
        const sent = performance.now();
        await caller.call('send_call_signal', { targetUserId: alice.id, callId: 'bench-call', signalType: 'ice', payload: { seq } });
        hostLatencies.push((await arrived).at - sent);
      }
      hostLatencies.sort((a, b) => a - b);
      console.log(
        `signal latency host -> server -> host (desktop, ${SIGNALS} signals): median ${ms(percentile(hostLatencies, 0.5))}, ` +
          `p99 ${ms(percentile(hostLatencies, 0.99))} (aim: median under 10 ms)`,
      );
    } finally {
      await caller.stop();
      await callee.stop();
      await rm(hostDir, { recursive: true, force: true });
    }
  }
} finally {
  await browser.close();
  await server.stop();
  await rm(appDir, { recursive: true, force: true });
}
