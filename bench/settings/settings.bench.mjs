// Settings in Debian's Chromium against the fake server on loopback:
// - one archive PIN check (the salted form the security page writes), so the PIN pad never stalls (aim < 300 ms);
// - frame times while the text-size slider is dragged on the chat settings page (aim: p95 < 16.7 ms).
// Run: node bench/settings/settings.bench.mjs
import { readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { ANDROID_PHONE, buildFrontend, CHROMIUM_ARGS, ROOT } from '../../tests/browser/harness.js';

const ROUNDS = 9;
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];

/** The page's own PIN module (it imports nothing), made a script for the page under test. */
const pinSource = ts.transpileModule(readFileSync(path.join(ROOT, 'frontend/src/core/chats/archivePin.ts'), 'utf8'), {
  compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext },
}).outputText.replace(/^export /gm, '');
const pinModule = `(() => {${pinSource}\nwindow.archivePin = { hashArchivePin, verifyArchivePin };})();`;

const appDir = buildFrontend();
const server = await startDevServer({ appDir });
await server.control('seed', { preset: 'demo' });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });

async function tokens() {
  const response = await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'demo', password: 'demo12345', client_device_id: 'bench-settings' }),
  });
  return (await response.json()).tokens;
}

try {
  const context = await browser.newContext(ANDROID_PHONE);
  await context.addInitScript((t) => {
    localStorage.setItem('brenvask.web.tokens', JSON.stringify(t));
    localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1');
  }, await tokens());
  const page = await context.newPage();
  await page.goto(`${server.url}/app/`);
  const tabs = page.getByRole('navigation').filter({ hasText: 'Настройки' });
  await tabs.waitFor({ timeout: 30_000 });

  await page.addScriptTag({ content: pinModule });
  const checks = await page.evaluate(async (rounds) => {
    const { hashArchivePin, verifyArchivePin } = window.archivePin;
    const stored = await hashArchivePin('1234');
    const times = [];
    for (let i = 0; i < rounds; i += 1) {
      const started = performance.now();
      if (!(await verifyArchivePin(i % 2 ? '1234' : '0000', stored) === (i % 2 === 1))) throw new Error('wrong answer');
      times.push(performance.now() - started);
    }
    return times.sort((a, b) => a - b);
  }, ROUNDS);
  console.log(
    `archive PIN check (PBKDF2-SHA-256, 210,000 rounds): median ${percentile(checks, 0.5).toFixed(0)} ms, max ${checks.at(-1).toFixed(0)} ms (${ROUNDS} checks)`,
  );

  await tabs.getByRole('button', { name: 'Настройки' }).click();
  await page.locator('[data-settings-page="Настройки"]').getByRole('button', { name: 'Чаты' }).click();
  const slider = page.getByRole('slider', { name: 'Размер текста в чате' });
  await slider.waitFor();
  await page.waitForTimeout(500);
  const box = await slider.boundingBox();
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (now) => {
      window.__frames.push(now - last);
      last = now;
      if (!window.__stopFrames) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + 2, y);
  await page.mouse.down();
  for (let round = 0; round < 3; round += 1) {
    for (let i = 0; i <= 60; i += 1) await page.mouse.move(box.x + 2 + ((box.width - 4) * (round % 2 ? 60 - i : i)) / 60, y);
  }
  await page.mouse.up();
  const frames = await page.evaluate(() => {
    window.__stopFrames = true;
    return window.__frames.slice(2).sort((a, b) => a - b);
  });
  console.log(
    `text-size slider drag (183 moves, chat settings page with its preview): ${frames.length} frames, p95 ${percentile(frames, 0.95).toFixed(1)} ms, median ${percentile(frames, 0.5).toFixed(1)} ms, over 20 ms: ${frames.filter((f) => f > 20).length}`,
  );
  await context.close();
} finally {
  await browser.close();
  await server.stop();
  rmSync(appDir, { recursive: true, force: true });
}
