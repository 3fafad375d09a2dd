// A link the page hands to open_url reaches the desktop's link opener (a recorder named
// xdg-open first on the host's PATH), and the application window stays on the app.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { appPage, DESKTOP_EXE, startDesktop } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

describe('open_url in the desktop executable', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let desktop;
  let opener;
  let records;

  before(async () => {
    opener = mkdtempSync(path.join(tmpdir(), 'korvallin-opener-'));
    records = path.join(opener, 'records');
    mkdirSync(records);
    const program = path.join(opener, 'xdg-open');
    writeFileSync(program, `#!/bin/sh\nprintf '%s\\0' "$@" > '${records}/.'$$ && mv '${records}/.'$$ '${records}/'$$\n`);
    chmodSync(program, 0o755);
    desktop = await startDesktop({ env: { PATH: `${opener}:${process.env.PATH}` } });
  });

  after(async () => {
    await desktop?.stop();
    if (opener) rmSync(opener, { recursive: true, force: true });
  });

  // The argument lists of the opener's starts, once there is at least one.
  async function recorded() {
    for (let i = 0; i < 400; i++) {
      const files = readdirSync(records).filter((f) => !f.startsWith('.'));
      if (files.length > 0) return files.map((f) => readFileSync(path.join(records, f), 'utf8').split('\0').slice(0, -1));
      await pause(25);
    }
    return [];
  }

  it('opens the link outside the window', async () => {
    const page = await appPage(desktop.browser);
    const appUrl = page.url();
    const link = 'https://example.org/a b';
    const answer = await page.evaluate((url) => window.__KORVALLIN_IPC__.invoke('open_url', { url }), link);
    assert.equal(answer, null);
    assert.deepEqual(await recorded(), [[link]]);
    const refused = await page.evaluate(() =>
      window.__KORVALLIN_IPC__.invoke('plugin:korvallin-mobile|open_url', { url: 'https://example.org' }).then(
        () => 'resolved',
        (e) => e,
      ),
    );
    assert.equal(refused, 'Command plugin:korvallin-mobile|open_url not allowed by ACL');
    assert.equal(page.url(), appUrl);
  });
});
