// Voice notes, stickers and circles in Debian's Chromium against the fake server on loopback (web mode, the
// narrow layout, Chromium's fake microphone and camera):
//  - a chat of 500 voice notes: opening it to the first waveforms painted (aim: within 300 ms), and the
//    waveform maths for all 500 notes;
//  - the sticker picker with 20 packs of 100 stickers: a tap on "Стикеры" to the grid painted (aim: 200 ms);
//  - the circle pipeline at 480 × 480: canvas frames per second while recording (aim: 30) and renderer CPU
//    per frame;
//  - page memory over a long voice recording (aim: no growth beyond the recorded bytes); the length is
//    BENCH_VOICE_SECONDS (default 600, the ten minutes the aim names).
// Run: node bench/composer/composer.bench.mjs
import { chromium } from 'playwright-core';
import { ANDROID_PHONE, buildFrontend, CHROMIUM_ARGS } from '../../tests/browser/harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage } from '../../tests/browser/chatSession.js';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fakeCaptureChromiumArgs, writeFakeCapture } from '../../tests/browser/fixtures/fake_capture.js';

const VOICE_SECONDS = Number(process.env.BENCH_VOICE_SECONDS ?? 600);
const capture = mkdtempSync(path.join(tmpdir(), 'korvallin-capture-'));
const MEDIA_ARGS = [...fakeCaptureChromiumArgs(writeFakeCapture(capture)), '--enable-precise-memory-info'];
const appDir = buildFrontend();
const server = await startDevServer({ appDir });
await server.control('seed', { preset: 'demo' });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] });
const stack = { server, browser };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rows = [];
const step = (name) => console.error(`… ${name}`);

// 500 voice notes, each with its own file address (so each its own waveform).
const voice = (i) =>
  `[[attach]]${JSON.stringify({ v: 1, items: [{ kind: 'audio', url: `/uploads/${String(i).padStart(24, '0')}/voice-${i}.ogg`, name: `voice-${i}.ogg`, size: 9000, mime: 'audio/ogg', voice: true }] })}`;
await server.control('seed', {
  chats: [{ type: 'group', title: 'Голосовые 500', members: ['demo', 'alice'], messages: Array.from({ length: 500 }, (_, i) => ({ from: i % 2 ? 'demo' : 'alice', text: voice(i) })) }],
});
const demo = await restAs(stack, 'demo', 'demo12345');
const voiceChat = await findChatId(demo, (s) => s.chat.title === 'Голосовые 500');
const directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
step('sign in');
const { page, context } = await signedInPage(stack, 'demo', 'demo12345', { device: ANDROID_PHONE });

step('500 voice notes');
{
  // From the chat screen being attached to its first waveforms painted.
  const opens = [];
  for (let round = 0; round < 5; round += 1) {
    await page.goto(`${server.url}/app/?chat_id=${encodeURIComponent(voiceChat)}`);
    opens.push(
      await page.evaluate(
        (id) =>
          new Promise((resolve) => {
            let started = null;
            const poll = () => {
              if (started === null && document.querySelector(`.screen[data-chat-id="${id}"]`)) started = performance.now();
              if (started !== null && document.querySelector('.voice .bar')) requestAnimationFrame(() => resolve(performance.now() - started));
              else requestAnimationFrame(poll);
            };
            poll();
          }),
        voiceChat,
      ),
    );
  }
  rows.push(['500 voice notes: chat screen to first waveforms painted (ms, median of 5)', median(opens).toFixed(1)]);
  await openChatByAddress(stack, page, voiceChat);
  await page.locator('.voice .bar').first().waitFor();
  rows.push(['voice notes drawn in the open chat', String(await page.locator('.voice').count())]);
  const maths = await page.evaluate(() => {
    // The same FNV-1a and xorshift steps the player runs, for 500 seeds.
    const started = performance.now();
    let sink = 0;
    for (let i = 0; i < 500; i += 1) {
      let h = 2166136261;
      const seed = `https://server.example/uploads/${i}/voice-${i}.ogg`;
      for (let c = 0; c < seed.length; c += 1) h = Math.imul(h ^ seed.charCodeAt(c), 16777619) >>> 0;
      for (let r = 0; r < 56; r += 1) {
        h = (h ^ (h << 13)) >>> 0;
        h = (h ^ (h >>> 17)) >>> 0;
        h = (h ^ (h << 5)) >>> 0;
        sink += 0.16 + (h / 4294967295) * 0.72 * (0.45 + Math.sin((r / 55) * Math.PI) * 0.55);
      }
    }
    return [performance.now() - started, sink];
  });
  rows.push(['waveform levels for 500 notes (ms)', maths[0].toFixed(2)]);
}

step('sticker picker');
{
  const now = new Date().toISOString();
  const packs = Array.from({ length: 20 }, (_, p) => ({
    id: `pack_bench_${p}`,
    title: `Пак ${p + 1}`,
    created_at: now,
    updated_at: now,
    stickers: Array.from({ length: 100 }, (_, s) => ({ id: `st_${p}_${s}`, url: `/uploads/${String(p * 100 + s).padStart(24, '0')}/s${s}.png`, name: `s${s}.png`, mime: 'image/png', size: 100, created_at: now })),
  }));
  const settings = await demo.call('GET', '/settings');
  await demo.call('PUT', '/settings', { ...settings, extra: { ...(settings.extra ?? {}), sticker_packs: { v: 1, packs } } });
  await openChatByAddress(stack, page, directId);
  // The packs have reached the page once the first pack's grid fills.
  await page.getByRole('button', { name: 'Стикеры' }).click();
  await page.locator('.sticker-dock .cell').nth(99).waitFor();
  await page.getByRole('button', { name: 'Скрыть стикеры' }).click();
  const opens = [];
  for (let round = 0; round < 5; round += 1) {
    // From the real tap (its click seen first, in the capture phase) to the first pack's grid painted.
    const painted = page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          let started = null;
          document.addEventListener('click', () => (started ??= performance.now()), { capture: true, once: true });
          const poll = () => {
            const cells = document.querySelectorAll('.sticker-dock .cell').length;
            if (started !== null && cells >= 100) requestAnimationFrame(() => resolve(performance.now() - started));
            else if (started !== null && performance.now() - started > 10_000) reject(new Error(`the picker showed ${cells} stickers`));
            else requestAnimationFrame(poll);
          };
          poll();
        }),
    );
    await page.getByRole('button', { name: 'Стикеры', exact: true }).click();
    opens.push(await painted);
    await page.getByRole('button', { name: 'Скрыть стикеры' }).click();
  }
  rows.push(['sticker picker, 20 packs × 100: tap to grid painted (ms, median of 5)', median(opens).toFixed(1)]);
}

step('circle pipeline');
{
  await openChatByAddress(stack, page, directId);
  await page.locator('button.record').click();
  const box = await page.locator('button.record').boundingBox();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(300);
  await page.mouse.up();
  await page.getByRole('button', { name: 'Остановить запись' }).waitFor();
  await page.waitForTimeout(500);
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metric();
  const frames = await page.evaluate(
    () =>
      new Promise((resolve) => {
        let count = 0;
        const started = performance.now();
        const step = () => {
          count += 1;
          if (performance.now() - started < 5000) requestAnimationFrame(step);
          else resolve(count / ((performance.now() - started) / 1000));
        };
        requestAnimationFrame(step);
      }),
  );
  const after = await metric();
  const cpuMs = ((after.TaskDuration - before.TaskDuration) * 1000) / (frames * 5);
  rows.push(['circle pipeline 480 × 480: frames per second while recording', frames.toFixed(1)]);
  rows.push(['circle pipeline: renderer main-thread CPU per frame (ms)', cpuMs.toFixed(2)]);
  await page.getByRole('button', { name: 'Остановить запись' }).click();
  await page.getByRole('button', { name: 'Закрыть' }).first().click();
}

step('voice recording memory');
{
  // A fresh page: the record button is back in voice mode.
  await openChatByAddress(stack, page, directId);
  // What the page keeps: the heap after a full collection.
  const gc = await context.newCDPSession(page);
  const heap = async () => {
    await gc.send('HeapProfiler.collectGarbage');
    return (await gc.send('Runtime.getHeapUsage')).usedSize;
  };
  const box = await page.locator('button.record').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(300);
  await page.mouse.up();
  await page.getByRole('button', { name: 'Отправить голосовое' }).waitFor();
  await page.waitForTimeout(2000);
  const start = await heap();
  const samples = [];
  for (let s = 0; s < VOICE_SECONDS; s += 10) {
    await page.waitForTimeout(10_000);
    samples.push(await heap());
  }
  const recordedBytes = VOICE_SECONDS * 8000;
  rows.push([`voice recording ${VOICE_SECONDS} s: JS heap growth (KiB)`, ((samples.at(-1) - start) / 1024).toFixed(0)]);
  rows.push([`voice recording ${VOICE_SECONDS} s: recorded bytes at 64 kbit/s (KiB)`, (recordedBytes / 1024).toFixed(0)]);
  rows.push(['voice recording: largest heap sample over the start (KiB)', ((Math.max(...samples) - start) / 1024).toFixed(0)]);
  await page.getByRole('button', { name: 'Отменить' }).click();
}

await context.close();
await browser.close();
await server.stop();
rmSync(appDir, { recursive: true, force: true });
rmSync(capture, { recursive: true, force: true });
const width = Math.max(...rows.map(([k]) => k.length));
for (const [k, v] of rows) console.log(`${k.padEnd(width)}  ${v}`);
