import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from './harness.js';
import { signedInPage } from './chatSession.js';
import { keepPeerConnections } from './peerConnections.js';
const url = process.argv[2];
const server = { url, control: (name, body) => fetch(`${url}/__control/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body ?? {}) }).then((r) => r.json()) };
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection', '--autoplay-policy=no-user-gesture-required'] });
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
await context.addInitScript(keepPeerConnections);
const { page, errors } = await signedInPage({ server, browser: { newContext: async () => context } }, 'alice', 'alice12345');
page.on('console', (m) => { if (m.type() === 'error') console.log('ALICE console error:', m.text().slice(0, 300)); });
console.log('alice ready');
const card = page.getByRole('dialog').filter({ has: page.getByRole('button', { name: 'Принять' }) });
await card.waitFor({ timeout: 300_000 });
await page.screenshot({ path: '/tmp/w28b/alice-card.png' });
await card.getByRole('button', { name: 'Принять' }).click();
console.log('alice accepted');
for (let i = 0; i < 40; i++) {
  await new Promise((r) => setTimeout(r, 3000));
  const stats = await page.evaluate(async () => { const o = { audio: 0, video: [] }; for (const pc of window.__connections) for (const r of (await pc.getStats()).values()) { if (r.type === 'inbound-rtp' && r.kind === 'audio') o.audio += r.bytesReceived; if (r.type === 'inbound-rtp' && r.kind === 'video') o.video.push([r.frameWidth, r.frameHeight, r.framesDecoded]); } return o; });
  console.log(i, JSON.stringify(stats), await page.getByRole('region', { name: 'Звонок' }).count());
  await page.screenshot({ path: `/tmp/w28b/alice-${i}.png` });
}
console.log('errors', errors);
await browser.close();
