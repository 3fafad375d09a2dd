// The same QR sign-in in the real desktop executable under Xvfb: Playwright attaches to its window
// through the host's test-only debugging port, and the page signs in through the host's commands.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { appPage, approveQrSignIn, ARTEFACTS, DESKTOP_EXE, qrContent, startDesktop } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');
// Without a machine id the page makes up its device id, which the host cannot know in advance.
const haveMachineId = /^[0-9a-f]{32}$/.test((existsSync('/etc/machine-id') ? readFileSync('/etc/machine-id', 'utf8') : '').trim());

describe('desktop executable', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let host;
  let browser;
  let desktop;

  before(async () => {
    desktop = await startDesktop({ seed: 'demo' });
    ({ server, host, browser } = desktop);
  });

  after(() => desktop?.stop());

  it('shows the QR code through the host commands', async () => {
    const page = await appPage(browser);
    assert.equal(await page.evaluate(() => typeof window.__KORVALLIN_IPC__), 'object');
    await qrContent(page);
    await page.screenshot({ path: path.join(ARTEFACTS, 'desktop-sign-in.png') });
    const { requests } = await server.control('requests?path=/api/v1/auth/qr/create');
    assert.ok(requests.length > 0);
    assert.ok(requests.every((r) => r.headers['x-client-platform'] === 'desktop'));
  });

  it('draws the code its host asked for while the page was still loading', { skip: !haveMachineId && 'no machine id' }, async () => {
    const page = await appPage(browser);
    await qrContent(page);
    const { requests } = await server.control('requests?path=/api/v1/auth/qr/create');
    // One request, for the device the page is: the page took the host's code rather than asking again.
    assert.equal(requests.length, 1);
    assert.equal(requests[0].body.client_device_id, await page.evaluate(() => localStorage.getItem('brenvask.device.id')));
    const pageLoaded = await page.evaluate(() => performance.timeOrigin + performance.getEntriesByType('navigation')[0].responseEnd);
    assert.ok(Date.parse(requests[0].time) < pageLoaded, `${requests[0].time} against ${new Date(pageLoaded).toISOString()}`);
  });

  it('signs in when the phone approves and shows the frame', async (t) => {
    const page = await appPage(browser);
    // The session start needs the host's realtime commands; a host built before them cannot reach the frame.
    const probe = await page.evaluate(() => window.__KORVALLIN_IPC__.invoke('connect_realtime', {}).then(() => '', (e) => String(e?.message ?? e)));
    if (probe.includes('not found')) {
      t.skip('this host has no connect_realtime command yet');
      return;
    }
    const errors = [];
    page.on('console', (msg) => {
      if (msg.type() === 'error') errors.push(msg.text());
    });
    await approveQrSignIn(server, page, 'demo');
    await page.screenshot({ path: path.join(ARTEFACTS, 'desktop-frame.png') });
    assert.deepEqual(errors, []);
  });
});
