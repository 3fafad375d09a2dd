// The application's calls page (tests/browser/fixtures/peerCalls) for the tests where a host
// process calls it: built to reach the namespace's STUN address, and opened signed in.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { NAMESPACE_ADDRESS } from './host_harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const { CHROMIUM_ARGS, buildCallsPage: buildFixturePage } = await import(path.join(root, 'tests/browser/harness.js'));
const { chromium } = await import('playwright-core');

export const buildCallsPage = (outDir, version) =>
  buildFixturePage('peerCalls', {
    __APP_VERSION__: JSON.stringify(version),
    'import.meta.env.VITE_KORVALLIN_STUN_FALLBACK_URL': JSON.stringify(`stun:${NAMESPACE_ADDRESS}:9`),
  }, outDir);

/** A Chromium with fake devices on the page, signed in and connected; the caller closes `browser`. */
export async function openCallsPage(serverUrl, username, password) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...CHROMIUM_ARGS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      '--autoplay-policy=no-user-gesture-required'],
  });
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${serverUrl}/app/`);
  await page.waitForFunction(() => 'harness' in window);
  await page.evaluate(([name, secret]) => window.harness.signIn(name, secret), [username, password]);
  await page.waitForFunction(() => window.harness.isConnected());
  return { browser, page, errors };
}
