// One-to-one conference calls end to end: two users on test pages in real Chromium (fake devices),
// the real conference SDK, and the fake server's conference forwarding their media on loopback.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildCallsPage, CHROMIUM_ARGS, waitUntil } from './harness.js';

const MEDIA_ARGS = [
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
];

let appDir;
let server;
let browser;

before(async () => {
  appDir = await buildCallsPage('conference');
  server = await startDevServer({ demo: true, appDir });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (appDir) await rm(appDir, { recursive: true, force: true });
});

// A side leaves the room on its own after its call has ended on the screen.
const roomsLeft = () => waitUntil(async () => (await server.control('conference')).rooms.length === 0, 'every side out of the room');

async function signedIn(username, password) {
  const context = await browser.newContext();
  const page = await context.newPage();
  // Uncaught exceptions, from the page or the SDK: a message the SDK cannot take shows here.
  const exceptions = [];
  page.on('pageerror', (e) => exceptions.push(e.message));
  await page.goto(`${server.url}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  const id = await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, password]);
  await page.waitForFunction(() => window.harness.isConnected());
  return { page, id, exceptions, close: () => context.close() };
}

const callState = (side) => side.page.evaluate(() => window.harness.state()?.state ?? null);
const waitState = (side, state, timeout = 15000) =>
  side.page.waitForFunction((s) => (window.harness.state()?.state ?? null) === s, state, { timeout });

/** A calls B, B rings and accepts; both end "active". */
async function connectedPair() {
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  assert.equal(await a.page.evaluate((peer) => window.harness.call(peer), b.id), null);
  await waitState(b, 'incoming');
  assert.equal(await b.page.evaluate(() => window.harness.accept()), null);
  await Promise.all([waitState(a, 'active'), waitState(b, 'active')]);
  return { a, b };
}

/** Bytes (or decoded frames) of the peer's tracks of one kind keep rising on this side. */
async function inboundGrows(side, kind, field) {
  const read = async () => (await side.page.evaluate((k) => window.harness.inbound(k), kind))[field];
  const first = await read();
  for (const deadline = Date.now() + 15000; Date.now() < deadline; await new Promise((r) => setTimeout(r, 250))) {
    if ((await read()) > first) return;
  }
  assert.fail(`${kind} ${field} stayed at ${first}`);
}

const requests = async (path) => (await server.control(`requests?path=${encodeURIComponent(path)}`)).requests;
const signalsSent = async (type) => (await requests('/api/v1/calls/signal')).filter((r) => r.body?.signal_type === type || r.body?.type === type);

test('a call: ring, accept, audio both ways, mute seen by the peer, camera, screen share, end on both sides', async () => {
  await server.control('requests', undefined, 'DELETE');
  const { a, b } = await connectedPair();
  await Promise.all([inboundGrows(a, 'audio', 'bytes'), inboundGrows(b, 'audio', 'bytes')]);
  // What arrives is the other side's microphone, forwarded by the conference.
  const [room] = (await server.control('conference')).rooms;
  assert.deepEqual(
    room.participants.map((p) => p.tracks.map((t) => ({ kind: t.kind, forwarded: t.packets > 0, subscribers: t.subscribers }))),
    [[{ kind: 'audio', forwarded: true, subscribers: 1 }], [{ kind: 'audio', forwarded: true, subscribers: 1 }]],
  );

  // B mutes: A learns it from the server's call state and from the SDK's own muted event.
  await a.page.evaluate(() => window.harness.watchRemoteMute());
  assert.equal(await b.page.evaluate(() => window.harness.mute(true)), null);
  await a.page.waitForFunction((id) => window.harness.peerMuted(id), b.id, { timeout: 10000 });
  await a.page.waitForFunction(() => window.harness.remoteMuted.some((e) => e.muted), null, { timeout: 10000 });

  // A's camera reaches B as a decoding camera video; A's screen share then shows as the screen.
  assert.equal(await a.page.evaluate(() => window.harness.camera()), null);
  await b.page.waitForFunction(() => window.harness.state()?.remoteVideoSource === 'camera', null, { timeout: 15000 });
  await inboundGrows(b, 'video', 'frames');
  assert.equal(await a.page.evaluate(() => window.harness.share()), null);
  await b.page.waitForFunction(() => window.harness.state()?.remoteVideoSource === 'screen', null, { timeout: 15000 });
  await inboundGrows(b, 'video', 'frames');
  // The share ends (its track unpublished) and the camera, muted for it, comes back.
  assert.equal(await a.page.evaluate(() => window.harness.stopShare()), null);
  await b.page.waitForFunction(() => window.harness.state()?.remoteVideoSource !== 'screen', null, { timeout: 15000 });
  assert.deepEqual(await b.page.evaluate(() => window.harness.remotePublications().map((p) => p.source)), ['microphone', 'camera']);
  assert.equal(await a.page.evaluate(() => window.harness.camera()), null);
  await b.page.waitForFunction(() => window.harness.state()?.remoteVideoSource === 'camera', null, { timeout: 15000 });
  await inboundGrows(b, 'video', 'frames');

  const callId = await a.page.evaluate(() => window.harness.state().id);
  await a.page.evaluate(() => window.harness.end());
  await waitState(b, null);
  assert.equal(await callState(a), null);
  // Each side uploads its call log once its session is cleared.
  const logs = async () => (await requests('/api/v1/calls/client-log')).filter((r) => JSON.stringify(r.body).includes(callId));
  for (let i = 0; i < 40 && (await logs()).length < 2; i += 1) await new Promise((r) => setTimeout(r, 250));
  assert.equal((await logs()).length, 2);
  await roomsLeft();
  assert.deepEqual([...a.exceptions, ...b.exceptions], []);
  await a.close();
  await b.close();
});

test('a callee muted before answering joins muted, as the caller\'s SDK sees it', async () => {
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  await a.page.evaluate((peer) => window.harness.call(peer), b.id);
  await waitState(b, 'incoming');
  await b.page.evaluate(() => window.harness.mute(true));
  await b.page.evaluate(() => window.harness.accept());
  await Promise.all([waitState(a, 'active'), waitState(b, 'active')]);
  await a.page.waitForFunction(
    () => window.harness.remotePublications().some((p) => p.source === 'microphone' && p.muted),
    null,
    { timeout: 10000 },
  );
  await a.page.evaluate(() => window.harness.end());
  await waitState(b, null);
  await a.close();
  await b.close();
});

test('a microphone unplugged mid-call is replaced and the peer hears again; with none left both sides see it muted', async () => {
  const { a, b } = await connectedPair();
  await inboundGrows(a, 'audio', 'bytes');
  assert.equal(await b.page.evaluate(() => window.harness.unplugMicrophone(false)), true);
  // The new microphone's sound reaches A (the ended one sends nothing), and B still shows it on.
  await new Promise((r) => setTimeout(r, 1500));
  await inboundGrows(a, 'audio', 'bytes');
  assert.equal((await b.page.evaluate(() => window.harness.state())).muted, false);

  assert.equal(await b.page.evaluate(() => window.harness.unplugMicrophone(true)), true);
  await waitState(b, 'active');
  await b.page.waitForFunction(() => window.harness.state()?.muted === true, null, { timeout: 10000 });
  await a.page.waitForFunction((id) => window.harness.peerMuted(id), b.id, { timeout: 10000 });
  assert.deepEqual([...a.exceptions, ...b.exceptions], []);
  await a.page.evaluate(() => window.harness.end());
  await waitState(b, null);
  await a.close();
  await b.close();
});

test('the callee declines: the caller\'s call ends and no room is ever joined', async () => {
  await server.control('requests', undefined, 'DELETE');
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  await a.page.evaluate((peer) => window.harness.call(peer), b.id);
  await waitState(b, 'incoming');
  await b.page.evaluate(() => window.harness.decline());
  await Promise.all([waitState(a, null), waitState(b, null)]);
  assert.equal((await requests('/livekit/rtc/v1')).length, 0, 'no signalling socket opened');
  await a.close();
  await b.close();
});

test('the peer\'s page closing without "end" ends the call shortly after it leaves the room', async () => {
  const { a, b } = await connectedPair();
  const closedAt = Date.now();
  await a.close();
  await waitState(b, null, 15000);
  const waited = Date.now() - closedAt;
  assert.ok(waited >= 2500, `ended after ${waited} ms`);
  await b.close();
});

test('the callee hanging up at once after accepting ends the call on both sides within the peer-left window', async () => {
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  await a.page.evaluate((peer) => window.harness.call(peer), b.id);
  await waitState(b, 'incoming');
  const hungUpAt = Date.now();
  await b.page.evaluate(() => {
    void window.harness.accept();
    return window.harness.end();
  });
  await Promise.all([waitState(a, null, 2500), waitState(b, null, 2500)]);
  assert.ok(Date.now() - hungUpAt < 2500);
  assert.deepEqual([...a.exceptions, ...b.exceptions], []);
  await a.close();
  await b.close();
});

test('a callee that answers but never comes into the room: the caller ends the call once its join retries would be over, on both sides', async () => {
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  await a.page.evaluate((peer) => window.harness.call(peer), b.id);
  await waitState(b, 'incoming');
  await b.page.evaluate((peer) => window.harness.signal(peer, 'answer', { livekit: true, call_kind: 'voice' }), a.id);
  await waitState(a, 'active');
  const joinedAt = Date.now();
  // The peer-left wait of 2.5 s after the callee's join pauses of 0.9 s and 1.8 s.
  await Promise.all([waitState(a, null, 15000), waitState(b, null, 15000)]);
  const waited = Date.now() - joinedAt;
  assert.ok(waited >= 4700, `ended after ${waited} ms`);
  await roomsLeft();
  await a.close();
  await b.close();
});

test('three refused joins fail the accept, and the callee\'s failed "end" carries the SDK\'s text', async () => {
  await server.control('requests', undefined, 'DELETE');
  await server.control('conference/sockets', undefined, 'DELETE');
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  await a.page.evaluate((peer) => window.harness.call(peer), b.id);
  await waitState(b, 'incoming');
  await server.control('conference', { refuse: 3, refuseIdentity: b.id });
  const failure = await b.page.evaluate(() => window.harness.accept());
  assert.ok(failure, 'the accept fails');
  const sockets = (await server.control('conference')).sockets.filter((s) => s.identity === b.id);
  assert.deepEqual(sockets.map((s) => s.outcome), ['refused', 'refused', 'refused']);
  await Promise.all([waitState(a, null), waitState(b, null)]);
  const [end] = (await requests('/api/v1/calls/signal')).filter((r) => JSON.stringify(r.body).includes('"failed":true'));
  assert.ok(end, 'a failed end was sent');
  assert.equal(JSON.stringify(end.body).includes(JSON.stringify(failure).slice(1, -1)), true);
  await a.close();
  await b.close();
});

test('a join refused as unauthenticated tells the user to sign in again', async () => {
  const a = await signedIn('demo', 'demo12345');
  const b = await signedIn('alice', 'alice12345');
  await a.page.evaluate((peer) => window.harness.call(peer), b.id);
  await waitState(b, 'incoming');
  await server.control('conference', { refuse: 3, refuseIdentity: b.id, validation: { status: 401, text: 'unauthenticated' } });
  try {
    assert.equal(await b.page.evaluate(() => window.harness.accept()), 'Сессия истекла. Выйдите и войдите снова, затем повторите звонок.');
  } finally {
    await server.control('conference', { refuse: 0, refuseIdentity: null, validation: null });
  }
  await a.close();
  await b.close();
});

test('a caller cut off the conference comes back by itself and the call goes on', async () => {
  const { a, b } = await connectedPair();
  await server.control('conference/cut', { identity: a.id });
  // Past the peer-left pause, both sides are still in the call and hear each other again.
  await new Promise((r) => setTimeout(r, 4000));
  assert.deepEqual([await callState(a), await callState(b)], ['active', 'active']);
  await Promise.all([inboundGrows(a, 'audio', 'bytes'), inboundGrows(b, 'audio', 'bytes')]);
  // The SDK first tries to resume, is told to join again, and does.
  const sockets = (await server.control('conference')).sockets.filter((s) => s.identity === a.id).map((s) => s.outcome);
  assert.deepEqual(sockets.slice(-3), ['joined', 'resume_refused', 'joined']);
  await a.page.evaluate(() => window.harness.end());
  await waitState(b, null);
  await a.close();
  await b.close();
});
