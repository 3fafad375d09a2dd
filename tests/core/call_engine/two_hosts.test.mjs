// Two host processes (korvallin-cli --serve) call each other through the fake server, each on a
// PulseAudio daemon of its own whose microphone is a sine of its own pitch and whose speaker is a
// null sink; the test hands each host its "call." events as a driver would. Runs inside the
// network namespace of in_netns.sh, with coturn there as STUN and TURN for the second call.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, NAMESPACE_ADDRESS, skipReason, startCoturn, startHost, stopAll, tonePower } from './host_harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const { startDevServer } = await import(path.join(root, 'tools/devserver/testing/start.js'));
const TURN_SECRET = 'namespace-turn-secret';

const reason = skipReason(['turnserver']);

test('two host processes call each other and each speaker carries the other side\'s pitch', { skip: reason ?? false, timeout: 120000 }, async () => {
  const work = mkdtempSync(path.join(tmpdir(), 'korvallin-two-hosts-'));
  const server = await startDevServer();
  const started = [];
  try {
    const ids = (await server.control('seed', { users: [{ username: 'ann', password: 'ann-secret' }, { username: 'ben', password: 'ben-secret' }] })).users;
    const nameOf = (id) => Object.keys(ids).find((name) => ids[name] === id) ?? 'unknown';
    const pitch = { ann: 440, ben: 660 };
    const sides = {};
    for (const name of ['ann', 'ben']) {
      sides[name] = await startHost({ name, hz: pitch[name], work, serverUrl: server.url, nameOf, started });
    }
    const { ann, ben } = sides;

    const hearEachOther = async () => {
      for (const [listener, speaker] of [['ann', 'ben'], ['ben', 'ann']]) {
        await eventually(async () => {
          const played = await sides[listener].pulse.record();
          const wanted = tonePower(played, pitch[speaker]);
          return wanted > 1e-4 && wanted > 10 * tonePower(played, pitch[listener]);
        }, `${listener}'s speaker carries ${speaker}'s ${pitch[speaker]} Hz`, 15000);
      }
    };
    const callAndHangUp = async () => {
      await ann.host.ok('call_engine_start_outgoing', { peerId: ids.ben, peerUsername: 'ben' });
      await eventually(() => ben.host.state() === 'incoming', 'ben rings');
      await ben.host.ok('call_engine_accept');
      await eventually(() => ann.host.state() === 'active' && ben.host.state() === 'active', 'both active');
      await hearEachOther();
      const hungUp = Date.now();
      await ann.host.ok('call_engine_hangup');
      await eventually(() => ben.host.state() === 'none', 'ben sees the end');
      await eventually(() => ann.pulse.streams() === '' && ben.pulse.streams() === '', 'audio streams closed', 1000);
      assert.ok(Date.now() - hungUp < 2000);
    };

    // Host candidates only: the STUN server named answers nothing.
    await server.control('webrtc', { reply: { ice_servers: [{ urls: `stun:${NAMESPACE_ADDRESS}:9` }] } });
    await callAndHangUp();

    // coturn as STUN and TURN, with credentials by its shared secret: relay candidates appear.
    const coturn = await startCoturn(TURN_SECRET);
    started.push(coturn);
    await server.control('webrtc', { turn: { host: `${NAMESPACE_ADDRESS}:3478`, secret: TURN_SECRET } });
    await server.control('requests', {}, 'DELETE');
    await callAndHangUp();
    const { requests } = await server.control(`requests?path=${encodeURIComponent('/api/v1/calls/signal')}`);
    const lines = requests.filter((r) => r.body?.type === 'ice').map((r) => r.body.payload.candidate.candidate);
    assert.ok(lines.some((line) => / typ relay /.test(line)), lines.join('\n'));
    assert.ok(lines.some((line) => / typ srflx /.test(line) || / typ host /.test(line)), lines.join('\n'));
  } finally {
    await stopAll(started);
    await server.stop();
    rmSync(work, { recursive: true, force: true });
  }
});
