// The call overlay on the ten-person fixture page (frontend/testing/pages/calls.html), in Debian's
// Chromium: how long the overlay takes to show a new speaking list (the store set to DOM, style and
// layout done, and the change to the next frame), and the memory of the page.
// Run: node bench/calls/fixture.bench.mjs
import { rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { buildFrontend, CHROMIUM_ARGS, rendererPssMb } from '../../tests/browser/harness.js';

const CHANGES = 600;
const WARM_UP = 50;
const appDir = buildFrontend('frontend/vite.pages.config.ts');
const server = await startDevServer({ appDir });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });

const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (v) => `${v.toFixed(2)} ms`;

/** One change of speakers a frame: the update's own time, and the time from the change to the start of the next frame after it. */
function speakingChanges(page, count) {
  return page.evaluate(
    (n) =>
      new Promise((resolve) => {
        const { ids, setSpeaking } = window.callsFixture;
        const updates = [];
        const frames = [];
        let i = 0;
        const step = () => {
          // One to three speakers, a different set each time.
          const speakers = ids.filter((_, k) => (k + i) % 4 === 0 || (k * 7 + i) % 9 === 0).slice(0, 1 + (i % 3));
          const changed = performance.now();
          updates.push(setSpeaking(speakers));
          requestAnimationFrame(() => {
            frames.push(performance.now() - changed);
            i += 1;
            if (i < n) setTimeout(step, 0);
            else resolve({ updates, frames });
          });
        };
        step();
      }),
    count,
  );
}

/** Frame intervals of the page while nothing changes: what a change's next frame is measured against. */
const idleFrames = (page, count) =>
  page.evaluate(
    (n) =>
      new Promise((resolve) => {
        const deltas = [];
        let last = performance.now();
        const tick = (time) => {
          deltas.push(time - last);
          last = time;
          if (deltas.length < n) requestAnimationFrame(tick);
          else resolve(deltas.slice(1));
        };
        requestAnimationFrame(tick);
      }),
    count,
  );


try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${server.url}/app/testing/pages/calls.html`);
  await page.waitForFunction(() => [...document.querySelectorAll('[aria-label="Звонок"] video')].filter((v) => v.videoWidth > 0).length === 10, null, { timeout: 30_000 });
  await page.waitForTimeout(1000);
  const idle = await idleFrames(page, 200);
  const { updates, frames } = await speakingChanges(page, CHANGES + WARM_UP);
  const [u, f] = [updates.slice(WARM_UP), frames.slice(WARM_UP)];
  const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN);
  const pss = await rendererPssMb(browser);
  console.log(`call overlay, ten members with canvas cameras, inline dock 880 px wide, Chromium headless, ${CHANGES} speaking-list changes:`);
  console.log(`  store set to DOM, style and layout done: median ${ms(percentile(u, 0.5))}, p99 ${ms(percentile(u, 0.99))}, max ${ms(Math.max(...u))} (aim p99 < 16 ms)`);
  console.log(`  change to the next frame: median ${ms(percentile(f, 0.5))}, p99 ${ms(percentile(f, 0.99))}`);
  console.log(`  frame interval with no change (ten videos composited in software): median ${ms(percentile(idle, 0.5))}, p99 ${ms(percentile(idle, 0.99))}`);
  console.log(`  memory: JS heap ${(heap / 1048576).toFixed(1)} MB, PSS of the page's renderer ${pss.toFixed(0)} MB`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
