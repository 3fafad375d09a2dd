// What the call-screen browser tests share: a browser with fake media devices, a signed-in page that keeps
// its peer connections and started sounds where the test can read them, and the readings of the call.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { ARTEFACTS, CHROMIUM_ARGS, buildFrontend, settledShot } from './harness.js';
import { openChatByAddress, paintTheme, signedInPage } from './chatSession.js';
import { keepPeerConnections } from './peerConnections.js';

/** Chromium's fake camera and microphone, granted without asking, and loopback peer connections. */
export const MEDIA_ARGS = [
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
  '--disable-features=WebRtcHideLocalIpsWithMdns',
];

/** The built page (`config`: another build), the fake server (`serverOptions` beside the page) seeded with `seed`,
 * and a browser with fake media; `launch(args)` starts another such browser, which the test closes. */
export async function startCallStack(seed, config, serverOptions = {}) {
  const appDir = buildFrontend(config);
  const server = await startDevServer({ ...serverOptions, appDir });
  const seeded = seed ? await server.control('seed', seed) : null;
  await server.control('fail', { path: '/app/webrtc', method: 'GET', status: 200, body: { ice_servers: [] }, persist: true });
  const launch = (extra = []) => chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...MEDIA_ARGS, ...extra] });
  const browser = await launch();
  mkdirSync(ARTEFACTS, { recursive: true });
  return {
    server,
    browser,
    seeded,
    launch,
    async stop() {
      await browser.close();
      await server.stop();
      rmSync(appDir, { recursive: true, force: true });
    },
  };
}

/** Keeps every peer connection and every started sound of the page where the test can read them. */
async function watchMedia(context) {
  await context.addInitScript(keepPeerConnections);
  await context.addInitScript(() => {
    window.__sounds = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function watchedPlay() {
      if (!(this instanceof HTMLVideoElement)) window.__sounds.push({ element: this, src: this.src });
      return play.call(this);
    };
  });
}

/** A page signed in as `user` with the chat open; `device` a phone's settings, else a desktop window. */
export async function userPage(stack, user, chatId, device = { viewport: { width: 1280, height: 800 } }) {
  const context = await stack.browser.newContext(device);
  await watchMedia(context);
  const opened = await signedInPage({ ...stack, browser: { newContext: async () => context } }, user.username, user.password, { device });
  await openChatByAddress(stack, opened.page, chatId);
  return opened;
}

export const inboundAudio = (page) =>
  page.evaluate(async () => {
    let bytes = 0;
    for (const pc of window.__connections) {
      for (const r of (await pc.getStats()).values()) if (r.type === 'inbound-rtp' && r.kind === 'audio') bytes += r.bytesReceived;
    }
    return bytes;
  });

export async function grows(read, what, timeoutMs = 20_000) {
  const start = await read();
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if ((await read()) > start + 500) return;
    if (Date.now() > deadline) assert.fail(`${what} did not grow`);
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
}

/** Screenshots calls-{name}-light and calls-{name}-dark. */
export async function shots(page, name) {
  for (const theme of ['light', 'dark']) {
    await paintTheme(page, theme);
    await settledShot(page, `calls-${name}-${theme}`);
  }
}

export const dock = (page) => page.getByRole('region', { name: 'Звонок' });

/** The dock's running duration in seconds. */
export async function dockSeconds(page) {
  const text = (await dock(page).getByText(/^\d\d:\d\d$/).textContent()).trim();
  const [minutes, seconds] = text.split(':').map(Number);
  return minutes * 60 + seconds;
}
