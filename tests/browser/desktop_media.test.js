// The desktop window grants the microphone and camera to the app's own page, so calls and voice
// messages never meet a browser prompt the window could not show.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { appPage, DESKTOP_EXE, startDesktop } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('desktop media grant', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let browser;
  let desktop;

  before(async () => {
    desktop = await startDesktop();
    ({ browser } = desktop);
  });

  after(() => desktop?.stop());

  it('the app page holds the microphone and camera permissions', async () => {
    const page = await appPage(browser);
    await page.waitForFunction(() => document.readyState === 'complete');
    const states = await page.evaluate(async () =>
      Promise.all(['microphone', 'camera'].map(async (name) => (await navigator.permissions.query({ name })).state)),
    );
    assert.deepEqual(states, ['granted', 'granted']);
  });
});
