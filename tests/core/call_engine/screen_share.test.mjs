// A host process (korvallin-cli --serve) shares the monitor of its own Xvfb in a call: with a
// second host process, switched on, off and on again; with the application's calls page in
// Chromium, which must decode the monitor's frames. The sender runs on a thread named
// "screen-share", read from /proc. Runs inside the network namespace of in_netns.sh.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, keepXvfbAttending, NAMESPACE_ADDRESS, skipReason, sleep, startHost, stopAll, threadNames } from './host_harness.mjs';
import { buildCallsPage, openCallsPage } from './calls_page.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const { startDevServer } = await import(path.join(root, 'tools/devserver/testing/start.js'));
const { startXvfb } = await import(path.join(root, 'tests/browser/harness.js'));

const MONITOR = { width: 1280, height: 800 };  // the test Xvfb's screen
const reason = skipReason(['Xvfb', 'xprop']) ?? (existsSync('/usr/bin/chromium') ? null : 'no /usr/bin/chromium');

const sharing = (host) => threadNames(host.child.pid).includes('screen-share');
// The payloads of the signals of `type` sent to `to`.
const signalsTo = async (server, type, to) => {
  const { requests } = await server.control(`requests?path=${encodeURIComponent('/api/v1/calls/signal')}`);
  return requests.filter((r) => r.body?.type === type && r.body.target_user_id === to).map((r) => r.body.payload);
};

// Signs two users in, starts the sharing host "ann" on an Xvfb of its own, and hands the rest to `body`.
async function withSharingHost(name, body, serverOptions = {}) {
  const work = mkdtempSync(path.join(tmpdir(), `korvallin-${name}-`));
  const server = await startDevServer(serverOptions);
  const started = [];
  try {
    const ids = (await server.control('seed', { users: [{ username: 'ann', password: 'ann-secret' }, { username: 'ben', password: 'ben-secret' }] })).users;
    const nameOf = (id) => Object.keys(ids).find((user) => ids[user] === id) ?? 'unknown';
    await server.control('webrtc', { reply: { ice_servers: [{ urls: `stun:${NAMESPACE_ADDRESS}:9` }] } });
    const xvfb = await startXvfb();
    started.push(xvfb.xvfb);
    keepXvfbAttending(xvfb);
    const ann = await startHost({ name: 'ann', hz: 440, work, serverUrl: server.url, nameOf, started, env: { DISPLAY: xvfb.display } });
    await body({ server, ids, nameOf, ann, work, started });
  } finally {
    await stopAll(started);
    await server.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

test('a share between two host processes is answered when switched on, off and on again', { skip: reason ?? false, timeout: 120000 }, async () => {
  await withSharingHost('share-hosts', async ({ server, ids, nameOf, ann, work, started }) => {
    const { host: ben } = await startHost({ name: 'ben', hz: 660, work, serverUrl: server.url, nameOf, started });
    await ann.host.ok('call_engine_start_outgoing', { peerId: ids.ben, peerUsername: 'ben' });
    await eventually(() => ben.state() === 'incoming', 'ben rings');
    await ben.ok('call_engine_accept');
    await eventually(() => ann.host.state() === 'active' && ben.state() === 'active', 'both active');

    const answersFromBen = async () => (await signalsTo(server, 'answer', ids.ann)).length;
    for (const on of [true, false, true]) {
      const answered = await answersFromBen();
      const offers = (await signalsTo(server, 'offer', ids.ben)).length;
      const state = await ann.host.ok('call_engine_toggle_screen_share');
      assert.equal(state.localVideoSource, on ? 'screen' : null);
      // Switching off answers only once the sender's thread has ended.
      assert.equal(sharing(ann.host), on);
      const sent = await signalsTo(server, 'offer', ids.ben);
      assert.equal(sent.length, offers + 1);
      assert.equal(sent.at(-1).call_kind, on ? 'video' : 'voice');
      assert.equal(sent.at(-1).media_source, on ? 'screen' : null);
      assert.equal(sent.at(-1).renegotiate, true);
      await eventually(async () => (await answersFromBen()) === answered + 1, `ben answers the ${on ? 'on' : 'off'} offer`);
    }
    assert.equal((await ben.ok('call_engine_get_media_state')).remoteVideoSource, 'screen');

    // A failed offer after switching on leaves the share running; the next toggle switches it off.
    const answered = await answersFromBen();
    await ann.host.ok('call_engine_toggle_screen_share');
    await eventually(async () => (await answersFromBen()) === answered + 1, 'ben answers the off offer');
    // Other signals (the last renegotiation's candidates) may still be on their way: fail the offer alone.
    await server.control('fail', { path: '/api/v1/calls/signal', method: 'POST', status: 500, match: { type: 'offer' } });
    const failed = await ann.host.call('call_engine_toggle_screen_share');
    assert.equal(failed.ok, false);
    assert.equal(sharing(ann.host), true);
    assert.equal((await ann.host.ok('call_engine_get_media_state')).localVideoSource, 'screen');
    await ann.host.ok('call_engine_toggle_screen_share');
    assert.equal(sharing(ann.host), false);

    // Hanging up during a share ends the sender's thread before the answer.
    await ann.host.ok('call_engine_toggle_screen_share');
    assert.equal(sharing(ann.host), true);
    await ann.host.ok('call_engine_hangup');
    assert.equal(sharing(ann.host), false);
    await eventually(() => ben.state() === 'none', 'ben sees the end');
  });
});

test('the application\'s calls page decodes a host\'s shared monitor while it is shared and nothing after', { skip: reason ?? false, timeout: 150000 }, async (t) => {
  const appDir = path.join(mkdtempSync(path.join(tmpdir(), 'korvallin-share-app-')), 'app');
  await buildCallsPage(appDir, 'host-share');
  let browser;
  try {
    await withSharingHost('share-page', async ({ server, ids, ann }) => {
      await server.control('fail', { path: '/app/livekit', method: 'GET', status: 200, body: { enabled: false, url: '' }, persist: true });
      const opened = await openCallsPage(server.url, 'ben', 'ben-secret');
      ({ browser } = opened);
      const { page, errors } = opened;
      const session = () => page.evaluate(() => window.harness.session());
      // The direct connection's inbound video, stamped with the page's clock when read.
      const video = () => page.evaluate(async () => ({ ...(await window.harness.inbound()).direct, at: performance.now() }));

      await ann.host.ok('call_engine_start_outgoing', { peerId: ids.ben, peerUsername: 'ben' });
      await eventually(async () => (await session())?.state === 'incoming', 'the page rings', 15000);
      await page.evaluate(() => window.calls.acceptCall());
      await eventually(() => ann.host.state() === 'active', 'the host is active on the page\'s answer', 15000);

      // Frames keep coming for five seconds, a second after they start to flow, and the page sees the
      // share. The rate itself depends on the machine's load: bench/calls measures it.
      const decodesTheMonitor = async (before) => {
        await eventually(async () => (await video())?.framesDecoded > before, 'the page decodes the share', 15000);
        await sleep(1000);
        const first = await video();
        await sleep(5000);
        const last = await video();
        const rate = (last.framesDecoded - first.framesDecoded) / ((last.at - first.at) / 1000);
        assert.ok(last.framesDecoded - first.framesDecoded >= 3, `only ${last.framesDecoded - first.framesDecoded} frames decoded in five seconds`);
        t.diagnostic(`the page decoded ${rate.toFixed(1)} frames a second`);
        assert.deepEqual([last.frameWidth, last.frameHeight], [MONITOR.width, MONITOR.height]);
        assert.equal((await session()).remoteVideoSource, 'screen');
      };
      await ann.host.ok('call_engine_toggle_screen_share');
      await decodesTheMonitor(0);

      await ann.host.ok('call_engine_toggle_screen_share');
      await eventually(async () => (await session()).remoteVideoSource === null, 'the page sees the share end');
      const stopped = (await video()).framesDecoded;
      await sleep(1000);
      assert.ok((await video()).framesDecoded - stopped <= 1, 'no frames after the share ended');

      await ann.host.ok('call_engine_toggle_screen_share');
      await decodesTheMonitor(stopped + 1);

      await ann.host.ok('call_engine_hangup');
      await eventually(async () => (await session()) === null, 'the page cleared its call', 10000);
      assert.deepEqual(errors, []);
    }, { appDir });
  } finally {
    await browser?.close();
    rmSync(path.dirname(appDir), { recursive: true, force: true });
  }
});
