// The desktop window's media paths under Xvfb against the fake server: a cache hit of
// media_local_path from the page to the host and back, and 1, 10 and 50 MiB uploads from the page
// with the host process's memory. Reported, not asserted (aims: hit under 1 ms median; 50 MiB
// under 5 s on loopback with the host growing less than 160 MB).
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { uploadFromPage } from '../../tests/browser/fixtures/page_upload.js';
import { appPage, approveQrSignIn, attachToHost, DESKTOP_EXE, launchHost, startXvfb, stopHost } from '../../tests/browser/harness.js';

const HITS = 500;
const MIB = 1024 * 1024;

const rssMb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

if (!existsSync(DESKTOP_EXE) || !existsSync('/usr/bin/Xvfb')) {
  console.log(`skipped: no ${DESKTOP_EXE} or Xvfb`);
  process.exit(0);
}

const server = await startDevServer({});
await server.control('seed', { preset: 'demo' });
const x = await startXvfb();
const home = mkdtempSync(path.join(tmpdir(), 'korvallin-media-bench-'));
const host = launchHost({ display: x.display, serverUrl: server.url, home });
try {
  const browser = await attachToHost(host);
  const page = await appPage(browser);
  await approveQrSignIn(server, page, 'demo');

  const rows = [];
  const { reply } = await uploadFromPage(page, 64 * 1024, 'warm-up');
  const hit = await page.evaluate(
    async ([url, n]) => {
      const bridge = window.__KORVALLIN_IPC__;
      await bridge.invoke('media_local_path', { url });
      const times = [];
      for (let i = 0; i < n; i += 1) {
        const started = performance.now();
        await bridge.invoke('media_local_path', { url });
        times.push(performance.now() - started);
      }
      return times;
    },
    [new URL(reply.url).pathname, HITS],
  );
  rows.push({ what: `media_local_path cache hit, median of ${HITS}`, value: `${median(hit).toFixed(3)} ms`, aim: '< 1 ms' });

  for (const mib of [1, 10, 50]) {
    const before = rssMb(host.pid);
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, rssMb(host.pid))), 20);
    const started = performance.now();
    await uploadFromPage(page, mib * MIB, `bench-${mib}`);
    const seconds = (performance.now() - started) / 1000;
    clearInterval(sampler);
    rows.push({ what: `${mib} MiB upload from the page`, value: `${seconds.toFixed(2)} s`, aim: mib === 50 ? '< 5 s' : '' });
    rows.push({ what: `  host memory growth (peak RSS)`, value: `${(peak - before).toFixed(0)} MB`, aim: mib === 50 ? '< 160 MB' : '' });
  }
  console.table(rows);
  await browser.close().catch(() => undefined);
} finally {
  await stopHost(host);
  x.xvfb.kill('SIGTERM');
  await server.stop();
  rmSync(home, { recursive: true, force: true });
}
