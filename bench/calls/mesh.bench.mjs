// Group calls as a mesh in web mode, Debian's Chromium against the fake server on loopback, one browser
// context per member, fake media devices, no ICE servers but loopback host candidates:
// - start to a full mesh of 3 and of 5 (every member receives audio from every other; invitees accept at once);
// - accept to the first remote audio packet;
// - CPU (share of one core) and resident memory per page over 10 s of a 5-member call, audio only and with one camera.
// Run: node bench/calls/mesh.bench.mjs
import { readFileSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildCallsPage, CHROMIUM_ARGS } from '../../tests/browser/harness.js';

const PASSWORD = 'mesh12345';
const NAMES = ['mesh_1', 'mesh_2', 'mesh_3', 'mesh_4', 'mesh_5'];
const SAMPLE_MS = 10_000;

const appDir = await buildCallsPage('peerCalls', { __APP_VERSION__: JSON.stringify('bench'), 'import.meta.env.VITE_KORVALLIN_STUN_FALLBACK_URL': JSON.stringify('stun:127.0.0.1:9') });
const server = await startDevServer({ appDir });
const seeded = await server.control('seed', {
  users: NAMES.map((username) => ({ username, password: PASSWORD })),
  chats: [
    { type: 'group', title: 'Трое', members: NAMES.slice(0, 3) },
    { type: 'group', title: 'Пятеро', members: NAMES },
  ],
});
await server.control('fail', { path: '/app/webrtc', method: 'GET', status: 200, body: { ice_servers: [] }, persist: true });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    ...CHROMIUM_ARGS,
    '--use-fake-device-for-media-stream',
    '--use-fake-ui-for-media-stream',
    '--allow-loopback-in-peer-connection',
    '--autoplay-policy=no-user-gesture-required',
    '--disable-features=WebRtcHideLocalIpsWithMdns',
  ],
});
const cdp = await browser.newBrowserCDPSession();

async function member(username) {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on('crash', () => console.error(`${username}: page crashed`));
  page.on('pageerror', (e) => console.error(`${username}: ${e.message}`));
  await page.goto(`${server.url}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  const id = await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, PASSWORD]);
  await page.waitForFunction(() => window.harness.isConnected());
  return { page, id, context };
}

/** Every invitee answers as soon as it rings. */
const autoAccept = (m) =>
  m.page.evaluate(() => {
    let answered = '';
    window.calls.callSession.subscribe((s) => {
      if (s?.state !== 'incoming' || answered === s.id) return;
      answered = s.id;
      void window.calls.acceptCall();
    });
  });

async function fullMesh(members) {
  const ids = members.map((m) => m.id);
  for (;;) {
    const all = await Promise.all(members.map((m) => m.page.evaluate(() => window.harness.inbound())));
    if (all.every((inbound, i) => ids.every((id, j) => i === j || (inbound[id]?.audioBytes ?? 0) > 0))) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function startToFullMesh(members, chatId) {
  for (const m of members.slice(1)) await autoAccept(m);
  const started = performance.now();
  await members[0].page.evaluate(async (id) => {
    const summary = await window.harness.getChat(id);
    await window.calls.startGroupVoiceCall(summary, summary.members);
  }, chatId);
  await fullMesh(members);
  return performance.now() - started;
}

const endAll = (members) => Promise.all(members.map((m) => m.page.evaluate(() => window.calls.endCall().catch(() => undefined))));

async function rendererSample() {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').map((p) => ({ id: p.id, cpu: p.cpuTime }));
}

const rssMiB = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
};

async function perPageLoad(label) {
  const before = await rendererSample();
  await new Promise((resolve) => setTimeout(resolve, SAMPLE_MS));
  const after = await rendererSample();
  const busy = after
    .map((p) => ({ ...p, used: p.cpu - (before.find((b) => b.id === p.id)?.cpu ?? p.cpu), rss: rssMiB(p.id) }))
    .filter((p) => p.used > 0.05)
    .sort((a, b) => b.used - a.used)
    .slice(0, NAMES.length);
  const share = busy.map((p) => (100 * p.used) / (SAMPLE_MS / 1000));
  console.log(
    `${label}: CPU per page ${share.map((s) => `${s.toFixed(1)} %`).join(', ')} (max ${Math.max(...share).toFixed(1)} %); ` +
      `RSS per page ${busy.map((p) => `${p.rss.toFixed(0)}`).join(', ')} MiB`,
  );
}

try {
  const members = [];
  for (const name of NAMES) members.push(await member(name));
  const [three, five] = seeded.chats.map((c) => c.id);

  const mesh3 = await startToFullMesh(members.slice(0, 3), three);
  console.log(`start to full mesh of 3: ${mesh3.toFixed(0)} ms`);
  await endAll(members.slice(0, 3));
  await new Promise((resolve) => setTimeout(resolve, 500));

  // Accept to the first remote audio packet: a member that has not answered anything yet answers by hand.
  const [a, b] = [members[0], members[3]];
  await a.page.evaluate(async (id) => {
    const summary = await window.harness.getChat(id);
    await window.calls.startGroupVoiceCall(summary, summary.members.filter((m) => m.user?.username === 'mesh_4'));
  }, five);
  await b.page.waitForFunction(() => window.harness.session()?.state === 'incoming');
  const firstAudio = await b.page.evaluate(async (caller) => {
    const started = performance.now();
    await window.calls.acceptCall();
    for (;;) {
      if (((await window.harness.inbound())[caller]?.audioBytes ?? 0) > 0) return performance.now() - started;
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }, a.id);
  console.log(`accept to first remote audio packet: ${firstAudio.toFixed(0)} ms`);
  await endAll([a, b]);
  await new Promise((resolve) => setTimeout(resolve, 500));

  const mesh5 = await startToFullMesh(members, five);
  console.log(`start to full mesh of 5: ${mesh5.toFixed(0)} ms`);
  await perPageLoad('5 members, audio only');
  await members[0].page.evaluate(() => window.calls.toggleCamera());
  await perPageLoad('5 members, one camera');
  await endAll(members);
} finally {
  await browser.close();
  await server.stop();
  await rm(appDir, { recursive: true, force: true });
}
