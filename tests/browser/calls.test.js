// The calls front end on a test page in real Chromium against the fake server: signals over the real
// sockets, the microphone with Chromium's fake devices, a refused microphone, and the speaking analyser.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildCallsPage, CHROMIUM_ARGS } from './harness.js';

const MEDIA_ARGS = ['--use-fake-device-for-media-stream', '--allow-loopback-in-peer-connection', '--autoplay-policy=no-user-gesture-required'];

let appDir;
let server;
let browser;
let unprompted;

before(async () => {
  appDir = await buildCallsPage('calls');
  server = await startDevServer({ demo: true, appDir });
  const launch = (args) => chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS, ...args] });
  browser = await launch(['--use-fake-ui-for-media-stream']);
  // Without the fake prompt and without a grant, Chromium refuses the microphone at once.
  unprompted = await launch([]);
});

after(async () => {
  await browser?.close();
  await unprompted?.close();
  await server?.stop();
  if (appDir) await rm(appDir, { recursive: true, force: true });
});

async function signedInPage(b, username, password) {
  const page = await (await b.newContext()).newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  const id = await page.evaluate(([u, p]) => window.harness.signIn(u, p), [username, password]);
  await page.waitForFunction(() => window.harness.isConnected());
  return { page, id, errors };
}

test('a signal crosses the real sockets carrying the sender\'s real id, whatever its payload claims', async () => {
  const demo = await signedInPage(browser, 'demo', 'demo12345');
  const alice = await signedInPage(browser, 'alice', 'alice12345');
  await demo.page.evaluate(
    (target) => window.harness.sendSignal(target, 'call-1', 'offer', { call_kind: 'voice', from_user_id: 'someone-else', call_id: 'other' }),
    alice.id,
  );
  await alice.page.waitForFunction(() => window.harness.signals.length > 0);
  const [signal] = await alice.page.evaluate(() => window.harness.signals);
  assert.equal(signal.type, 'call.offer');
  assert.deepEqual(
    { from: signal.payload.from_user_id, call: signal.payload.call_id, kind: signal.payload.call_kind },
    { from: demo.id, call: 'call-1', kind: 'voice' },
  );
  await demo.page.context().close();
  await alice.page.context().close();
});

test('a stored microphone that is gone still gives a live microphone; a refusal stops after one attempt', async () => {
  const granted = await signedInPage(browser, 'demo', 'demo12345');
  const live = await granted.page.evaluate(async () => {
    const stream = await window.calls.acquireCallAudioStream('call-2', 'no-such-device');
    const [track] = stream.getAudioTracks();
    stream.getTracks().forEach((t) => t.stop());
    return track?.kind;
  });
  assert.equal(live, 'audio');
  await granted.page.context().close();

  const refused = await signedInPage(unprompted, 'demo', 'demo12345');
  const outcome = await refused.page.evaluate(async () => {
    let attempts = 0;
    const original = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = (constraints) => {
      attempts += 1;
      return original(constraints);
    };
    try {
      await window.calls.acquireCallAudioStream('call-3', 'stored-mic');
      return { attempts, name: 'none' };
    } catch (error) {
      return { attempts, name: error.name };
    }
  });
  assert.deepEqual(outcome, { attempts: 1, name: 'NotAllowedError' });
  await refused.page.context().close();
});

test('the analyser marks a tone as speaking and silence not', async () => {
  const { page, errors } = await signedInPage(browser, 'demo', 'demo12345');
  await page.evaluate(() => {
    const context = new AudioContext();
    const tone = context.createOscillator();
    const toneOut = context.createMediaStreamDestination();
    tone.connect(toneOut);
    tone.start();
    const silentOut = context.createMediaStreamDestination();
    const sources = [
      { userId: 'tone', stream: toneOut.stream },
      { userId: 'silence', stream: silentOut.stream },
    ];
    window.stopAnalyser = window.calls.startSpeakingAnalyser(() => sources);
  });
  await page.waitForFunction(() => window.harness.speaking().includes('tone'));
  assert.deepEqual(await page.evaluate(() => window.harness.speaking()), ['tone']);
  await page.evaluate(() => window.stopAnalyser());
  assert.deepEqual(errors, []);
  await page.context().close();
});
