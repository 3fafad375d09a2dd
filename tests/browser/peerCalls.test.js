// Calls over real peer connections between browser contexts, each its own user, against the fake server:
// the direct one-to-one path answered from a scripted caller, and a group mesh of three. The server
// hands out no ICE servers, so only loopback host candidates (and an unreachable loopback STUN) exist.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildCallsPage, CHROMIUM_ARGS } from './harness.js';
import { MEDIA_ARGS } from './callPages.js';

const PASSWORD = 'peer12345';
const NAMES = ['peer_a', 'peer_b', 'peer_c', 'peer_d'];

let appDir;
let server;
let browser;
let ids;
let groupId;

before(async () => {
  appDir = await buildCallsPage('peerCalls', {
    'import.meta.env.VITE_KORVALLIN_STUN_FALLBACK_URL': JSON.stringify('stun:127.0.0.1:9'),
  });
  server = await startDevServer({ appDir });
  const seeded = await server.control('seed', {
    users: NAMES.map((username) => ({ username, password: PASSWORD, first_name: username.slice(-1).toUpperCase() })),
    chats: [{ type: 'group', title: 'Сетка', members: ['peer_a', 'peer_b', 'peer_c'] }],
  });
  ids = seeded.users;
  groupId = seeded.chats[0].id;
  // No ICE servers from the server: the page falls back to its (loopback) STUN address.
  await server.control('fail', { path: '/app/webrtc', method: 'GET', status: 200, body: { ice_servers: [] }, persist: true });
  // One-to-one offers take the direct path only while no conference server is configured.
  await server.control('fail', { path: '/app/livekit', method: 'GET', status: 200, body: { enabled: false, url: '' }, persist: true });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (appDir) await rm(appDir, { recursive: true, force: true });
});

/** The first page signed in as each user, whose log a failed wait shows beside the waiting one's. */
const pagesById = new Map();
const logTail = async (who) => (await who.page.evaluate(() => window.harness.log()).catch(() => 'page gone')).slice(-4000);

async function signedIn(username, query = '') {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/app/${query}`);
  await page.waitForFunction(() => 'harness' in window);
  const id = await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, PASSWORD]);
  await page.waitForFunction(() => window.harness.isConnected());
  const who = { page, id, errors, close: () => context.close() };
  if (!pagesById.has(id)) pagesById.set(id, who);
  return who;
}

const state = (who) => who.page.evaluate(() => window.harness.session()?.state ?? null);
const inbound = (who) => who.page.evaluate(() => window.harness.inbound());

/** Waits until every named peer's inbound counter grew past what it was at the start of the wait. */
async function mediaGrows(who, peerIds, kind = 'audioBytes', timeoutMs = 20_000) {
  const start = await inbound(who);
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const now = await inbound(who);
    const grew = (id) => (now[id]?.[kind] ?? 0) > (start[id]?.[kind] ?? 0) + 500;
    if (peerIds.every(grew)) return now;
    if (Date.now() > deadline) {
      const silent = peerIds.filter((id) => !grew(id));
      const theirs = await Promise.all(silent.filter((id) => pagesById.has(id)).map(async (id) => `log of ${id}:\n${await logTail(pagesById.get(id))}`));
      assert.fail(`${kind} did not grow from ${peerIds} on ${who.id}: ${JSON.stringify({ start, now })}\nlog of ${who.id}:\n${await logTail(who)}\n${theirs.join('\n')}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 400));
  }
}

async function until(check, what, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** A caller played by hand: a plain peer connection whose offer, candidates and end go out as signals. */
async function scriptedOffer(caller, calleeId, callId) {
  await caller.page.evaluate(
    async ([target, id]) => {
      const pc = new RTCPeerConnection({ iceServers: [] });
      window.scripted = pc;
      const mic = await navigator.mediaDevices.getUserMedia({ audio: true });
      mic.getTracks().forEach((t) => pc.addTrack(t, mic));
      pc.onicecandidate = (e) => e.candidate && window.harness.sendSignal(target, id, 'ice', { candidate: e.candidate.toJSON() });
      await pc.setLocalDescription(await pc.createOffer());
      window.scriptedOffer = { sdp: { type: 'offer', sdp: pc.localDescription.sdp }, call_kind: 'voice', client_platform: 'web', supports_screen_share: true };
      await window.harness.sendSignal(target, id, 'offer', window.scriptedOffer);
    },
    [calleeId, callId],
  );
}

/** The scripted caller takes the callee's answer and candidates as they come. */
function followAnswer(caller) {
  return caller.page.evaluate(async () => {
    const pc = window.scripted;
    let used = 0;
    for (let i = 0; i < 200; i += 1) {
      for (const { type, payload } of window.harness.signals.slice(used)) {
        used += 1;
        if (type === 'call.answer' && pc.signalingState === 'have-local-offer') await pc.setRemoteDescription(payload.sdp);
        if (type === 'call.ice' && payload.candidate) await pc.addIceCandidate(payload.candidate).catch(() => undefined);
      }
      if (pc.connectionState === 'connected') return 'connected';
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return pc.connectionState;
  });
}

const scriptedInbound = (caller) =>
  caller.page.evaluate(async () => {
    let bytes = 0;
    for (const r of (await window.scripted.getStats()).values()) if (r.type === 'inbound-rtp' && r.kind === 'audio') bytes += r.bytesReceived;
    return bytes;
  });

/** The energy of the sound the scripted caller received and played during `ms`. */
const receivedEnergy = (caller, ms = 1500) =>
  caller.page.evaluate(async (wait) => {
    if (!window.scriptedPlayback) {
      // Received sound is only decoded, and measured, while something plays it.
      window.scriptedPlayback = new Audio();
      window.scriptedPlayback.srcObject = new MediaStream(window.scripted.getReceivers().map((r) => r.track));
      await window.scriptedPlayback.play();
    }
    const energy = async () => {
      let sum = 0;
      for (const r of (await window.scripted.getStats()).values()) if (r.type === 'inbound-rtp' && r.kind === 'audio') sum += r.totalAudioEnergy ?? 0;
      return sum;
    };
    const first = await energy();
    await new Promise((resolve) => setTimeout(resolve, wait));
    return (await energy()) - first;
  }, ms);

test('the direct path: a plain offer rings once, is answered, and audio flows both ways; a second call is declined', async () => {
  const caller = await signedIn('peer_d', '?scripted');
  const callee = await signedIn('peer_a');
  await scriptedOffer(caller, callee.id, 'direct-1');
  await until(async () => (await state(callee)) === 'incoming', 'the callee to ring');
  // The same offer again (server and push): still one ringing call, logged as a duplicate.
  await caller.page.evaluate(([t]) => window.harness.sendSignal(t, 'direct-1', 'offer', window.scriptedOffer), [callee.id]);
  await until(async () => (await callee.page.evaluate(() => window.harness.log())).includes('duplicate initial offer ignored'), 'the duplicate');
  assert.equal(await state(callee), 'incoming');

  await callee.page.evaluate(() => window.calls.acceptCall());
  assert.equal(await state(callee), 'active');
  assert.equal(await followAnswer(caller), 'connected');
  await mediaGrows(callee, ['direct']);
  const before = await scriptedInbound(caller);
  await until(async () => (await scriptedInbound(caller)) > before + 500, 'audio at the caller');

  // The callee's microphone button: what the caller hears falls to silence and comes back.
  await until(async () => (await receivedEnergy(caller, 1000)) > 0.001, 'sound at the caller');
  await callee.page.evaluate(() => window.calls.toggleMic());
  assert.equal(await callee.page.evaluate(() => window.harness.session().muted), true);
  await until(async () => (await receivedEnergy(caller, 1000)) < 1e-6, 'silence at the caller while muted', 8000);
  await callee.page.evaluate(() => window.calls.toggleMic());
  await until(async () => (await receivedEnergy(caller, 1000)) > 0.001, 'sound again once unmuted');

  await callee.page.evaluate(() => window.calls.endCall());
  await until(() => caller.page.evaluate(() => window.harness.signals.some((s) => s.type === 'call.end')), 'the end at the caller');
  assert.equal(await state(callee), null);

  await caller.page.evaluate(() => window.scripted.close());
  await scriptedOffer(caller, callee.id, 'direct-2');
  await until(async () => (await state(callee)) === 'incoming', 'the second ring');
  await callee.page.evaluate(() => window.calls.rejectCall());
  await until(
    () => caller.page.evaluate(() => window.harness.signals.some((s) => s.type === 'call.reject' && s.payload.call_id === 'direct-2')),
    'the reject at the caller',
  );
  assert.equal(await state(callee), null);
  assert.deepEqual([...caller.errors, ...callee.errors], []);
  await caller.close();
  await callee.close();
});

test('a mesh of three: ring, accept, leave, rejoin from the presence, camera, crossing offers, a dead member', async () => {
  const a = await signedIn('peer_a');
  const b = await signedIn('peer_b');
  const c = await signedIn('peer_c');
  const bSecond = await signedIn('peer_b');
  const everyone = [a, b, c];

  await a.page.evaluate(async (chatId) => {
    const summary = await window.harness.getChat(chatId);
    await window.calls.startGroupVoiceCall(summary, summary.members);
  }, groupId);
  for (const who of [b, c, bSecond]) await until(async () => (await state(who)) === 'incoming', `${who.id} to ring`);

  await b.page.evaluate(() => window.calls.acceptCall());
  // B's second device stops ringing once B answered on the first.
  await until(async () => (await state(bSecond)) === null, 'the second device to stop ringing');
  await c.page.evaluate(() => window.calls.acceptCall());
  for (const who of everyone) {
    const others = everyone.filter((x) => x !== who).map((x) => x.id);
    await mediaGrows(who, others);
    assert.equal(await state(who), 'active');
  }
  // B and C were both invited by A; their own link comes from the presence, offered by the lower id only.
  const [lower, higher] = [b, c].sort((x, y) => x.id.localeCompare(y.id));
  const offered = async (from, to) => (await from.page.evaluate(() => window.harness.log())).includes(`group offer sent — to=${to.id}`);
  assert.deepEqual([await offered(lower, higher), await offered(higher, lower)], [true, false]);

  // C leaves; A and B stay in the call with each other.
  await c.page.evaluate(() => window.calls.endCall());
  assert.equal(await state(c), null);
  await until(async () => !(c.id in (await inbound(a))), 'A to drop C');
  await mediaGrows(a, [b.id]);
  await mediaGrows(b, [a.id]);
  assert.deepEqual([await state(a), await state(b)], ['active', 'active']);

  // C joins again from the chat's presence, which the server keeps from the signals.
  await until(async () => (await c.page.evaluate((id) => window.harness.presence(id)?.participantIds ?? [], groupId)).length === 2, 'the presence at C');
  await c.page.evaluate((chatId) => window.calls.joinGroupCallFromPresence(chatId), groupId);
  for (const who of everyone) await mediaGrows(who, everyone.filter((x) => x !== who).map((x) => x.id));

  // A's camera reaches both others after a renegotiation with each.
  await a.page.evaluate(() => window.calls.toggleCamera());
  for (const who of [b, c]) {
    const seen = await mediaGrows(who, [a.id], 'videoBytes');
    assert.ok(seen[a.id].framesDecoded > 0, 'frames decoded');
  }

  // Two offers that cross: each side rolls its own back and answers, and the link carries on.
  await Promise.all([a.page.evaluate((id) => window.harness.offerTo(id), b.id), b.page.evaluate((id) => window.harness.offerTo(id), a.id)]);
  await until(async () => (await a.page.evaluate((id) => window.harness.linkStates()[id], b.id)) === 'connected/stable', 'A–B stable');
  await until(async () => (await b.page.evaluate((id) => window.harness.linkStates()[id], a.id)) === 'connected/stable', 'B–A stable');
  await mediaGrows(a, [b.id]);
  await mediaGrows(b, [a.id]);

  // C's page goes away without a leave: the others drop it after the ICE restart did not help.
  await c.close();
  for (const who of [a, b]) {
    await until(async () => !(c.id in (await inbound(who))), `${who.id} to drop the dead member`, 60_000);
    assert.match(await who.page.evaluate(() => window.harness.log()), /group peer dead after ICE fail/);
  }
  assert.deepEqual([await state(a), await state(b)], ['active', 'active']);

  assert.deepEqual([...a.errors, ...b.errors, ...bSecond.errors], []);
  for (const who of [a, b, bSecond]) await who.close();
});
