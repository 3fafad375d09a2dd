// "Скачать" on a 50 MiB video in the desktop window under Xvfb against the fake server: the time until the
// file is whole in the download folder, the host process's peak RSS growth and the page's peak JS heap growth
// while it runs. Reported, not asserted (aim: the host grows less than 64 MiB).
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { uploadFromPage } from '../../tests/browser/fixtures/page_upload.js';
import { appPage, approveQrSignIn, DESKTOP_EXE, startDesktop } from '../../tests/browser/harness.js';

const MIB = 1024 * 1024;
const SIZE = 50 * MIB;
const LIMIT_MS = 180_000;

const rssMb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

if (!existsSync(DESKTOP_EXE) || !existsSync('/usr/bin/Xvfb')) {
  console.log(`skipped: no ${DESKTOP_EXE} or Xvfb`);
  process.exit(0);
}

const downloads = mkdtempSync(path.join(tmpdir(), 'korvallin-download-bench-'));
// Without Playwright's defaults, which would take the window's downloads for itself.
const desktop = await startDesktop({ seed: 'demo', env: { XDG_DOWNLOAD_DIR: downloads }, attach: { noDefaults: true } });
const { host } = desktop;
try {
  const page = await appPage(desktop.browser);
  await approveQrSignIn(desktop.server, page, 'demo');
  const invoke = (name, args) => page.evaluate(([n, a]) => window.__KORVALLIN_IPC__.invoke(n, a), [name, args]);

  const { reply } = await uploadFromPage(page, SIZE, 'bench-video', 'clip.mp4');
  const saved = (await invoke('list_chats')).chats.find((s) => s.chat.type === 'saved').chat.id;
  const item = { kind: 'video', url: reply.url, name: 'clip.mp4', size: SIZE, mime: 'video/mp4' };
  const sent = await invoke('send_message', { chatId: saved, text: `[[attach]]${JSON.stringify({ v: 1, items: [item] })}` });
  await page.getByRole('list', { name: 'Чаты' }).getByRole('listitem').filter({ hasText: 'Избранное' }).click();
  const bubble = page.locator(`[data-message-id="${sent.id}"] .bubble`).first();
  await bubble.waitFor({ timeout: 60_000 });
  await page.waitForTimeout(3000);  // the bubble's own loads settle first

  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage').catch(() => undefined);
  const heapMb = async () => (await cdp.send('Runtime.getHeapUsage')).usedSize / MIB;
  const rssBefore = rssMb(host.pid);
  const heapBefore = await heapMb();
  let rssPeak = rssBefore;
  let heapPeak = heapBefore;
  const rssSampler = setInterval(() => (rssPeak = Math.max(rssPeak, rssMb(host.pid))), 20);
  let sampling = true;
  const heapSampler = (async () => {
    while (sampling) {
      heapPeak = Math.max(heapPeak, await heapMb().catch(() => heapPeak));
      await new Promise((r) => setTimeout(r, 100));
    }
  })();

  const started = performance.now();
  await bubble.click({ button: 'right' });
  await page.getByRole('menu').getByRole('menuitem', { name: 'Скачать' }).click();
  let outcome = 'not saved in time';
  for (const end = Date.now() + LIMIT_MS; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    const name = readdirSync(downloads).find((n) => n.startsWith('video-') && !n.endsWith('.crdownload'));
    if (name && statSync(path.join(downloads, name)).size === SIZE) {
      outcome = `${((performance.now() - started) / 1000).toFixed(2)} s`;
      break;
    }
    if (host.exitCode !== null) {
      outcome = `the host exited (${host.exitCode})`;
      break;
    }
  }
  clearInterval(rssSampler);
  sampling = false;
  await heapSampler;

  console.table([
    { what: '"Скачать" of a 50 MiB video until saved', value: outcome, aim: '' },
    { what: '  host peak RSS growth', value: `${(rssPeak - rssBefore).toFixed(0)} MB`, aim: '< 64 MiB' },
    { what: '  page peak JS heap growth', value: `${(heapPeak - heapBefore).toFixed(0)} MB`, aim: '' },
  ]);
} finally {
  await desktop.stop();
  rmSync(downloads, { recursive: true, force: true });
}
