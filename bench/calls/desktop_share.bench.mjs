// A whole 1920x1080 screen shared at 30 frames a second through the host's capture: the desktop executable
// (A, its own 1920x1080 Xvfb, fake devices) in a call with the web app (B, Debian Chromium headless) through
// the fake server's conference on loopback. Over a steady window after B's first frame it reports the host's
// capture frames reaching A's page, the frames A's page sends, the frames B decodes and their size, and the
// processor time of the host, of A's page (its renderer) and of A's other Chromium processes.
// Run: node bench/calls/desktop_share.bench.mjs   (SECONDS=10, the measured window)
import { existsSync } from 'node:fs';
import { DESKTOP_EXE } from '../../tests/browser/harness.js';
import { keepPeerConnections } from '../../tests/browser/peerConnections.js';
import {
  TEST_WINDOW_EXE,
  countHostFrames,
  cpuSeconds,
  desktopCaller,
  dock,
  inboundVideo,
  ringAndAccept,
  startCallStack,
  testWindows,
  webCallee,
} from '../../tests/browser/desktopCallSession.js';

const SECONDS = Number(process.env.SECONDS ?? 10);
const AIM_FPS = 20;

if (!existsSync(DESKTOP_EXE) || !existsSync(TEST_WINDOW_EXE)) {
  console.log(`desktop share: skipped (no ${DESKTOP_EXE} or ${TEST_WINDOW_EXE}; run make build first)`);
  process.exit(0);
}

const outboundVideo = (page) =>
  page.evaluate(async () => {
    let encoded = 0;
    for (const pc of window.__connections) {
      for (const r of (await pc.getStats()).values()) if (r.type === 'outbound-rtp' && r.kind === 'video') encoded += r.framesEncoded ?? 0;
    }
    return encoded;
  });

const s = await startCallStack();
let desk;
try {
  const a = await desktopCaller(s);
  await a.page.evaluate(keepPeerConnections);
  const b = await webCallee(s);
  // Something on the screen that changes, as a real desktop's would.
  desk = testWindows(s.x.display);
  const window = await desk.open({ width: 1920, height: 1080, colour: '3a6ea5', title: 'Рабочий стол' });
  await ringAndAccept(a, b);

  await dock(a.page).getByRole('button', { name: 'Screen share' }).click();
  const picker = a.page.getByRole('dialog', { name: 'Демонстрация экрана' });
  await picker.getByRole('tab', { name: 'Весь экран' }).click();
  await picker.getByRole('button', { name: '1080p' }).click();
  await picker.getByRole('button', { name: '30', exact: true }).click();
  await picker.getByRole('button', { name: 'Поделиться' }).click();
  await picker.waitFor({ state: 'detached', timeout: 20_000 });
  await b.page.waitForFunction(() => [...document.querySelectorAll('video')].some((v) => v.videoWidth >= 1280), null, { timeout: 30_000 });
  // Past the encoder's ramp-up.
  await new Promise((r) => setTimeout(r, 3000));

  await countHostFrames(a.page);
  const before = { cpu: cpuSeconds(s.host.pid), sent: await outboundVideo(a.page), got: await inboundVideo(b.page), at: performance.now() };
  await new Promise((r) => setTimeout(r, SECONDS * 1000));
  const after = { cpu: cpuSeconds(s.host.pid), sent: await outboundVideo(a.page), got: await inboundVideo(b.page), at: performance.now() };
  const span = (after.at - before.at) / 1000;
  const hostFrames = await a.page.evaluate(() => window.__hostFrames);
  const rate = (n) => (n / span).toFixed(1);
  const share = (key) => `${((100 * (after.cpu[key] - before.cpu[key])) / span).toFixed(0)} %`;

  const received = rate(after.got.decoded - before.got.decoded);
  console.log(`desktop share 1920x1080 at 30 fps, ${span.toFixed(1)} s measured:`);
  console.log(`  host capture frames reaching A's page: ${rate(hostFrames)} fps`);
  console.log(`  frames A's page encodes: ${rate(after.sent - before.sent)} fps`);
  console.log(`  frames B decodes: ${received} fps at ${after.got.width}x${after.got.height} (aim: at least ${AIM_FPS})`);
  console.log(`  CPU (of one core): host ${share('own')}, A's page ${share('renderers')}, A's other Chromium processes ${share('others')}`);
  await window.close();
  await b.context.close();
} finally {
  await desk?.stop();
  await s.stop();
}
