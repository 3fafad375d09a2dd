// Media in the desktop window under Xvfb against the fake server: scrolling a chat of 1,000 photo messages
// (frame times, then the PSS of the executable and its browser), a tap on a 10-photo album to its first picture
// shown from the cache, and a 12-megapixel photo rendered to the 1080 × 1080 JPEG by the viewer's crop.
// Reported, not asserted (aims: p95 frame under 16.7 ms; the tap under 300 ms; the render under 1 s).
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { answerLoginAlerts, restAs } from '../../tests/browser/chatSession.js';
import { postAttachments } from '../../tests/browser/fixtures/chat_media.js';
import { appPage, approveQrSignIn, attachToHost, DESKTOP_EXE, launchHost, ROOT, startXvfb, stopHost } from '../../tests/browser/harness.js';

const PHOTOS = 1000;
const TAPS = 7;
const PNG = readFileSync(path.join(ROOT, 'frontend/public/images/pinned.png'));
const quantile = (list, q) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * q))];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

/** Proportional memory of a process and all its descendants, in MB. */
function treePssMb(root) {
  const children = new Map();
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const ppid = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      children.set(ppid, [...(children.get(ppid) ?? []), Number(pid)]);
    } catch {
      // gone meanwhile
    }
  }
  let kb = 0;
  for (const queue = [root]; queue.length > 0; ) {
    const pid = queue.pop();
    try {
      kb += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      // gone meanwhile
    }
    queue.push(...(children.get(pid) ?? []));
  }
  return kb / 1024;
}

if (!existsSync(DESKTOP_EXE) || !existsSync('/usr/bin/Xvfb')) {
  console.log(`skipped: no ${DESKTOP_EXE} or Xvfb`);
  process.exit(0);
}

const server = await startDevServer({});
await server.control('seed', { preset: 'demo' });
const stack = { server };
// Alice posts: a sign-in of demo's own from the side would raise the window's new-sign-in alert.
const alice = await restAs(stack, 'alice', 'alice12345');
const demoId = (await alice.call('GET', '/chats')).chats.find((s) => s.chat.type === 'direct' && s.peer?.username === 'demo').peer.id;
const chatId = (await alice.call('POST', '/chats/group', { title: 'Фотолента', username: '', description: '', avatar_url: '', member_ids: [demoId] })).chat.id;
const photo = (name) => ({ bytes: PNG, name, type: 'image/png', kind: 'image' });
const first = await postAttachments(stack, alice, chatId, [photo('p0.png')]);
const firstItem = JSON.parse(first.text.slice('[[attach]]'.length)).items[0];
for (let i = 1; i < PHOTOS; i += 1) {
  const text = `[[attach]]${JSON.stringify({ v: 1, items: [{ ...firstItem, name: `p${i}.png` }], caption: `Снимок ${i}` })}`;
  await alice.call('POST', `/chats/${chatId}/messages`, { text, reply_to_id: null });
}
const album = await postAttachments(stack, alice, chatId, Array.from({ length: 10 }, (_, i) => photo(`a${i}.png`)), 'Альбом из десяти');

const x = await startXvfb();
const home = mkdtempSync(path.join(tmpdir(), 'korvallin-chat-media-bench-'));
const host = launchHost({ display: x.display, serverUrl: server.url, home });
try {
  const browser = await attachToHost(host);
  const page = await appPage(browser);
  await approveQrSignIn(server, page, 'demo');
  await answerLoginAlerts(page);
  await page.locator(`.row[data-chat-id="${chatId}"]`).click();
  await page.locator(`[data-message-id="${album.id}"] img`).first().waitFor({ timeout: 60_000 });
  await page.waitForTimeout(1500);

  // Scroll from the end to the top, 500 px a frame, recording every frame.
  const frames = await page.evaluate(async () => {
    const scroller = document.querySelector('.scroll.messages');
    const times = [];
    let last = performance.now();
    let still = 0;
    while (still < 40) {
      const before = scroller.scrollTop;
      scroller.scrollTop = Math.max(0, before - 500);
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      times.push(now - last);
      last = now;
      still = scroller.scrollTop === before ? still + 1 : 0;
    }
    return times.slice(0, -40);
  });
  const pss = treePssMb(host.pid);
  const loaded = await page.locator('.message-anchor').count();

  // Tap the album's first cell until the viewer's picture is on screen, from the cache after the first time.
  await page.locator(`[data-message-id="${album.id}"]`).scrollIntoViewIfNeeded();
  const taps = [];
  for (let i = 0; i < TAPS; i += 1) {
    taps.push(
      await page.evaluate(async (id) => {
        const started = performance.now();
        document.querySelector(`[data-message-id="${id}"] [aria-label="Открыть фото 1"]`).click();
        for (;;) {
          const img = document.querySelector('[aria-label="Просмотр медиа"] img');
          if (img?.complete && img.naturalWidth > 0) break;
          await new Promise((r) => requestAnimationFrame(r));
        }
        await new Promise((r) => requestAnimationFrame(r));
        return performance.now() - started;
      }, album.id),
    );
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Просмотр медиа' }).waitFor({ state: 'detached' });
  }

  // A 12-megapixel JPEG made in the page, sent through the host, opened and cropped in the viewer.
  const big = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(4000, 3000);
    const g = canvas.getContext('2d');
    const gradient = g.createLinearGradient(0, 0, 4000, 3000);
    gradient.addColorStop(0, '#246');
    gradient.addColorStop(1, '#fa4');
    g.fillStyle = gradient;
    g.fillRect(0, 0, 4000, 3000);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 })).arrayBuffer());
    return window.__KORVALLIN_IPC__.invoke('upload_file', { bytes: [...bytes], filename: 'big.jpg' });
  });
  const bigText = `[[attach]]${JSON.stringify({ v: 1, items: [{ kind: 'image', url: big.url, name: 'big.jpg', size: 0, mime: 'image/jpeg' }] })}`;
  const bigMessage = await alice.call('POST', `/chats/${chatId}/messages`, { text: bigText, reply_to_id: null });
  // The bubble takes a tap once its picture is in.
  const bigCell = page.locator(`[data-message-id="${bigMessage.id}"] button.photo:not(.waiting)`);
  await bigCell.waitFor({ timeout: 60_000 });
  await answerLoginAlerts(page);
  const renders = [];
  for (let i = 0; i < 3; i += 1) {
    await bigCell.click();
    const viewer = page.getByRole('dialog', { name: 'Просмотр медиа' });
    await viewer.locator('img').waitFor({ timeout: 60_000 }).catch(async (error) => {
      console.log('viewer:', await viewer.innerText().catch(() => '(none)'));
      await page.screenshot({ path: '/tmp/bench-fail.png' });
      throw error;
    });
    await viewer.getByRole('button', { name: 'Редактировать' }).click();
    await viewer.getByRole('button', { name: 'Обрезать' }).click();
    await viewer.locator('input[type="range"]').fill('60');
    const started = performance.now();
    await viewer.getByRole('button', { name: 'Применить обрезку' }).click();
    await page.getByText('Обрезка применена').last().waitFor();
    renders.push(performance.now() - started);
    await viewer.getByRole('button', { name: 'Закрыть' }).click();
    await viewer.waitFor({ state: 'detached' });
  }

  console.table([
    { what: `scroll ${PHOTOS} photo messages to the top (${frames.length} frames, ${loaded} drawn), p95 frame`, value: fmt(quantile(frames, 0.95)), aim: '< 16.7 ms' },
    { what: '  median frame', value: fmt(quantile(frames, 0.5)), aim: '' },
    { what: '  PSS of the executable and its browser afterwards', value: `${pss.toFixed(0)} MB`, aim: '' },
    { what: `tap on a 10-photo album to its first picture, median of ${TAPS}`, value: fmt(quantile(taps, 0.5)), aim: '< 300 ms' },
    { what: '  first tap (cache cold in the viewer)', value: fmt(taps[0]), aim: '' },
    { what: '12-megapixel photo cropped to the 1080 × 1080 JPEG, median of 3 (click to toast)', value: fmt(quantile(renders, 0.5)), aim: '< 1 s' },
  ]);
  await browser.close().catch(() => undefined);
} finally {
  await stopHost(host);
  x.xvfb.kill('SIGTERM');
  await server.stop();
  rmSync(home, { recursive: true, force: true });
}
