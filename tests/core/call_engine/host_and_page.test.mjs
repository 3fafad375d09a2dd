// A host process and a page in headless Chromium call each other through the fake server: the
// page speaks the engine's signals ({sdp: {type, sdp}}, {candidate}) over the real socket and
// POST /calls/signal with an RTCPeerConnection on Chromium's fake microphone; the host runs on a
// PulseAudio daemon whose microphone is a sine. Each side must receive the other's audio.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, NAMESPACE_ADDRESS, skipReason, startHost, stopAll } from './host_harness.mjs';
import { buildCallsPage, openCallsPage } from './calls_page.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const { startDevServer } = await import(path.join(root, 'tools/devserver/testing/start.js'));
const { CHROMIUM_ARGS } = await import(path.join(root, 'tests/browser/harness.js'));
const { chromium } = await import('playwright-core');

// Runs in the page: one peer connection (microphone, and camera with `video`) that answers
// offers, sends its own on start(), and trickles candidates both ways, as the host engine words
// its signals.
async function installPagePeer({ base, token, hostId, video = false }) {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video });
  const pc = new RTCPeerConnection({ iceServers: [] });
  for (const track of stream.getTracks()) pc.addTrack(track, stream);
  const state = { callId: null, remoteSet: false, queued: [], ended: false, errors: [] };
  const post = (type, payload) => fetch(`${base}/api/v1/calls/signal`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ target_user_id: hostId, call_id: state.callId, type, payload }),
  });
  const remote = async (sdp) => {
    await pc.setRemoteDescription({ type: sdp.type, sdp: sdp.sdp });
    state.remoteSet = true;
    for (const candidate of state.queued.splice(0)) await pc.addIceCandidate(candidate);
  };
  pc.onicecandidate = (e) => {
    if (e.candidate && state.callId) post('ice', { candidate: e.candidate.toJSON() });
  };
  const ws = new WebSocket(`${base.replace('http', 'ws')}/api/v1/ws?access_token=${encodeURIComponent(token)}`);
  await new Promise((resolve) => { ws.onopen = resolve; });
  ws.onmessage = async (message) => {
    const { type, payload } = JSON.parse(message.data);
    try {
      if (type === 'call.offer') {
        state.callId = payload.call_id;
        await remote(payload.sdp);
        const answer = await pc.createAnswer();
        await pc.setLocalDescription(answer);
        await post('answer', { sdp: { type: 'answer', sdp: answer.sdp }, call_kind: 'voice' });
      } else if (type === 'call.answer') {
        await remote(payload.sdp);
      } else if (type === 'call.ice' && payload.candidate?.candidate) {
        const c = payload.candidate;
        const candidate = { candidate: c.candidate, sdpMid: c.sdpMid ?? null, sdpMLineIndex: c.sdpMLineIndex ?? null };
        if (state.remoteSet) await pc.addIceCandidate(candidate);
        else state.queued.push(candidate);
      } else if (type === 'call.end') {
        state.ended = true;
      }
    } catch (e) {
      state.errors.push(String(e));
    }
  };
  window.pagePeer = {
    state,
    async start() {
      state.callId = crypto.randomUUID();
      const offer = await pc.createOffer();
      await pc.setLocalDescription(offer);
      await post('offer', { sdp: { type: 'offer', sdp: offer.sdp }, call_kind: 'voice' });
    },
    async inboundBytes() {
      let bytes = 0;
      (await pc.getStats()).forEach((r) => {
        if (r.type === 'inbound-rtp' && r.kind === 'audio') bytes += r.bytesReceived;
      });
      return bytes;
    },
  };
}

const reason = skipReason() ?? (existsSync('/usr/bin/chromium') ? null : 'no /usr/bin/chromium');

test('a host process and a Chromium page call each other and each receives the other\'s audio', { skip: reason ?? false, timeout: 150000 }, async () => {
  const work = mkdtempSync(path.join(tmpdir(), 'korvallin-host-page-'));
  const server = await startDevServer();
  const started = [];
  let browser;
  try {
    const ids = (await server.control('seed', { users: [{ username: 'ann', password: 'ann-secret' }, { username: 'pia', password: 'pia-secret' }] })).users;
    const nameOf = (id) => Object.keys(ids).find((name) => ids[name] === id) ?? 'unknown';
    await server.control('webrtc', { reply: { ice_servers: [{ urls: `stun:${NAMESPACE_ADDRESS}:9` }] } });
    const ann = await startHost({ name: 'ann', hz: 440, work, serverUrl: server.url, nameOf, started });

    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: [...CHROMIUM_ARGS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
    });
    const page = await browser.newPage();
    await page.goto(`${server.url}/__control/health`);
    const login = await page.evaluate(async (base) => {
      const r = await fetch(`${base}/api/v1/auth/login`, {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'pia', password: 'pia-secret' }),
      });
      return r.json();
    }, server.url);
    // The page's first call also sends its camera: a remote video track the host leaves unread.
    await page.evaluate(installPagePeer, { base: server.url, token: login.tokens.access_token, hostId: ids.ann, video: true });

    // The host's speaker carries sound (Chromium's fake microphone beeps), the page receives audio.
    const eachReceives = async () => {
      await eventually(async () => (await page.evaluate(() => window.pagePeer.inboundBytes())) > 4000, 'the page receives the host\'s audio', 15000);
      await eventually(async () => {
        const played = await ann.pulse.record();
        return played.some((v) => Math.abs(v) > 0.05);
      }, 'the host plays the page\'s audio', 15000);
      assert.deepEqual(await page.evaluate(() => window.pagePeer.state.errors), []);
    };

    // The page calls the host.
    await page.evaluate(() => window.pagePeer.start());
    await eventually(() => ann.host.state() === 'incoming', 'the host rings');
    await ann.host.ok('call_engine_accept');
    await eventually(() => ann.host.state() === 'active', 'the host is active');
    await eachReceives();
    const { requests } = await server.control(`requests?path=${encodeURIComponent('/api/v1/calls/signal')}`);
    const answer = requests.find((r) => r.body?.type === 'answer');
    assert.match(answer.body.payload.sdp.sdp, /m=video /);
    await ann.host.ok('call_engine_hangup');
    await eventually(() => page.evaluate(() => window.pagePeer.state.ended), 'the page sees the end');
    await eventually(() => ann.pulse.streams() === '', 'the host closed its audio', 1000);

    // The host calls the page (a fresh page peer answers).
    await page.reload();
    await page.evaluate(installPagePeer, { base: server.url, token: login.tokens.access_token, hostId: ids.ann });
    await ann.host.ok('call_engine_start_outgoing', { peerId: ids.pia, peerUsername: 'pia' });
    await eventually(() => ann.host.state() === 'active', 'the host is active on the page\'s answer');
    await eachReceives();
    await ann.host.ok('call_engine_hangup');
  } finally {
    await browser?.close();
    await stopAll(started);
    await server.stop();
    rmSync(work, { recursive: true, force: true });
  }
});

// The application's own calls front end (the peer-calls fixture page: the calls module installed as the
// application installs it) takes the host's call on its direct path, with no conference server.
test('a host process calls the application\'s direct path and both sides hear each other', { skip: reason ?? false, timeout: 150000 }, async () => {
  const work = mkdtempSync(path.join(tmpdir(), 'korvallin-host-app-'));
  const appDir = path.join(work, 'app');
  await buildCallsPage(appDir, 'host-calls');
  const server = await startDevServer({ appDir });
  const started = [];
  let browser;
  try {
    const ids = (await server.control('seed', { users: [{ username: 'ann', password: 'ann-secret' }, { username: 'pia', password: 'pia-secret' }] })).users;
    const nameOf = (id) => Object.keys(ids).find((name) => ids[name] === id) ?? 'unknown';
    await server.control('webrtc', { reply: { ice_servers: [{ urls: `stun:${NAMESPACE_ADDRESS}:9` }] } });
    await server.control('fail', { path: '/app/livekit', method: 'GET', status: 200, body: { enabled: false, url: '' }, persist: true });
    const ann = await startHost({ name: 'ann', hz: 440, work, serverUrl: server.url, nameOf, started });

    const opened = await openCallsPage(server.url, 'pia', 'pia-secret');
    ({ browser } = opened);
    const { page, errors } = opened;
    const pageState = () => page.evaluate(() => window.harness.session()?.state ?? null);
    const pageInbound = () => page.evaluate(async () => (await window.harness.inbound()).direct?.audioBytes ?? 0);

    await ann.host.ok('call_engine_start_outgoing', { peerId: ids.pia, peerUsername: 'pia' });
    await eventually(async () => (await pageState()) === 'incoming', 'the page rings', 15000);
    await page.evaluate(() => window.calls.acceptCall());
    await eventually(() => ann.host.state() === 'active', 'the host is active on the page\'s answer', 15000);
    await eventually(async () => (await pageInbound()) > 4000, 'the page receives the host\'s audio', 15000);
    await eventually(async () => (await ann.pulse.record()).some((v) => Math.abs(v) > 0.05), 'the host plays the page\'s audio', 15000);

    await page.evaluate(() => window.calls.endCall());
    await eventually(() => ann.host.state() !== 'active', 'the host sees the end', 10000);
    await eventually(() => ann.pulse.streams() === '', 'the host closed its audio', 3000);
    await eventually(async () => (await pageState()) === null, 'the page cleared its call', 10000);
    assert.deepEqual(errors, []);
  } finally {
    await browser?.close();
    await stopAll(started);
    await server.stop();
    rmSync(work, { recursive: true, force: true });
  }
});
