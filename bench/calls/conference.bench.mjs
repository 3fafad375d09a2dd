// One-to-one conference calls, Debian's Chromium (fake devices) against the fake server's
// conference on loopback, both pages in one browser (one clock):
// - accept to both sides "active", and to the first remote audio packet on each side;
// - camera on to the first decoded frame at the peer;
// - the fake server's CPU per forwarded stream while both sides send audio and camera video.
// Run: node bench/calls/conference.bench.mjs
import { rm } from 'node:fs/promises';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildCallsPage, CHROMIUM_ARGS } from '../../tests/browser/harness.js';

const CALLS = 5;
const CPU_WINDOW_MS = 10_000;
const MEDIA_ARGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection', '--autoplay-policy=no-user-gesture-required'];

const appDir = await buildCallsPage('conference', { __APP_VERSION__: JSON.stringify('bench') });
const server = await startDevServer({ demo: true, appDir });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] });

async function signedIn(username, password) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.url}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  const id = await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, password]);
  await page.waitForFunction(() => window.harness.isConnected());
  return { page, id, close: () => context.close() };
}

const waitState = (side, state) =>
  side.page.waitForFunction((s) => (window.harness.state()?.state ?? null) === s, state, { timeout: 20000 });
const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];
const worst = (values) => Math.max(...values);
const line = (label, values, aim) =>
  console.log(`${label} (${values.length} calls): median ${median(values).toFixed(0)} ms, worst ${worst(values).toFixed(0)} ms (aim: under ${aim} ms)`);

async function connectedCall() {
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  await a.page.evaluate((peer) => window.harness.call(peer), b.id);
  await waitState(b, 'incoming');
  const firstAudio = [a, b].map((side) => side.page.evaluate(() => window.harness.firstRemote('audio')));
  const acceptedAt = await b.page.evaluate(() => {
    const at = window.harness.now();
    void window.harness.accept();
    return at;
  });
  await Promise.all([waitState(a, 'active'), waitState(b, 'active')]);
  const active = await Promise.all([a, b].map((side) => side.page.evaluate(() => window.harness.stateTimes.active)));
  const audio = await Promise.all(firstAudio);
  return { a, b, active: Math.max(...active) - acceptedAt, audio: audio.map((at) => (at === null ? Infinity : at - acceptedAt)) };
}

async function hangUp({ a, b }) {
  await a.page.evaluate(() => window.harness.end());
  await waitState(b, null);
  await a.close();
  await b.close();
}

try {
  const active = [];
  const audio = [];
  const video = [];
  for (let i = 0; i < CALLS; i += 1) {
    const call = await connectedCall();
    active.push(call.active);
    audio.push(...call.audio);
    const frame = call.b.page.evaluate(() => window.harness.firstRemote('video'));
    const cameraAt = await call.a.page.evaluate(() => {
      const at = window.harness.now();
      void window.harness.camera();
      return at;
    });
    const at = await frame;
    video.push(at === null ? Infinity : at - cameraAt);
    await hangUp(call);
  }
  line('accept -> both sides "active"', active, 1000);
  line('accept -> first remote audio packet, each side', audio, 1500);
  line('camera on -> first decoded frame at the peer', video, 1000);

  // Four streams forwarded: each side's microphone and camera.
  const call = await connectedCall();
  await call.a.page.evaluate(() => window.harness.camera());
  await call.b.page.evaluate(() => window.harness.camera());
  await Promise.all([call.a, call.b].map((side) => side.page.evaluate(() => window.harness.firstRemote('video'))));
  const sample = async () => {
    const state = await server.control('conference');
    const packets = state.rooms.flatMap((r) => r.participants.flatMap((p) => p.tracks.map((t) => t.packets))).reduce((x, y) => x + y, 0);
    const streams = state.rooms.flatMap((r) => r.participants.flatMap((p) => p.tracks.filter((t) => t.subscribers > 0))).length;
    return { cpu: state.cpu.user + state.cpu.system, packets, streams, at: performance.now() };
  };
  const start = await sample();
  await new Promise((r) => setTimeout(r, CPU_WINDOW_MS));
  const end = await sample();
  const seconds = (end.at - start.at) / 1000;
  const cpuPercent = ((end.cpu - start.cpu) / 1000 / (end.at - start.at)) * 100;
  console.log(
    `fake conference CPU while forwarding ${end.streams} streams (2 audio, 2 camera video) for ${seconds.toFixed(0)} s: ` +
      `${cpuPercent.toFixed(1)} % of one core in all, ${(cpuPercent / end.streams).toFixed(2)} % per stream, ` +
      `${((end.packets - start.packets) / seconds).toFixed(0)} packets/s forwarded (the whole server process, idle otherwise)`,
  );
  await hangUp(call);
} finally {
  await browser.close();
  await server.stop();
  await rm(appDir, { recursive: true, force: true });
}
