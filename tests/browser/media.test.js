// The desktop window's files: uploads through the bridge (one message, and 50 MiB in staged pieces)
// that the server holds byte for byte, a picture shown from the media cache under /__media/, and
// an Ogg/Opus file that seeks to its middle.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { oggOpus } from './fixtures/ogg_opus.js';
import { uploadFromPage } from './fixtures/page_upload.js';
import { appPage, approveQrSignIn, DESKTOP_EXE, ROOT, startDesktop } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');
const PNG = readFileSync(path.join(ROOT, 'frontend/public/images/pinned.png'));
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

describe('files in the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let browser;
  let desktop;
  let page;

  before(async () => {
    desktop = await startDesktop({ seed: 'demo' });
    ({ server, browser } = desktop);
    page = await appPage(browser);
    await approveQrSignIn(server, page, 'demo');
  });

  after(() => desktop?.stop());

  const invoke = (name, args) => page.evaluate(([n, a]) => window.__KORVALLIN_IPC__.invoke(n, a), [name, args]);
  // The server's record of the last upload's part.
  const lastUploadPart = async () => (await server.control('requests?path=/api/v1/uploads')).requests.at(-1).body.parts[0];

  it('uploads a picture and shows it from the media cache', async () => {
    const reply = await invoke('upload_file', { bytes: [...PNG], filename: 'pinned.png' });
    assert.equal((await lastUploadPart()).sha256, sha256(PNG));
    const size = await page.evaluate(async (url) => {
      const bridge = window.__KORVALLIN_IPC__;
      const file = await bridge.invoke('media_local_path', { url: new URL(url).pathname });
      const img = new Image();
      img.src = bridge.convertFileSrc(file);
      await img.decode();
      return { src: img.src, width: img.naturalWidth, height: img.naturalHeight };
    }, reply.url);
    assert.match(size.src, /\/__media\//);
    assert.deepEqual([size.width, size.height], [PNG.readUInt32BE(16), PNG.readUInt32BE(20)]);
  });

  it('uploads 50 MiB in staged pieces that the server holds byte for byte', async () => {
    const { sha256: digest } = await uploadFromPage(page, 50 * 1024 * 1024, 'e2e-big');
    const part = await lastUploadPart();
    assert.equal(part.size, 50 * 1024 * 1024);
    assert.equal(part.sha256, digest);
  });

  it('plays an Ogg/Opus file from the cache and seeks to its middle', async () => {
    const ogg = oggOpus(60);
    const reply = await invoke('upload_file', { bytes: [...ogg], filename: 'voice.ogg' });
    const played = await page.evaluate(async (url) => {
      const bridge = window.__KORVALLIN_IPC__;
      const file = await bridge.invoke('media_local_path', { url: new URL(url).pathname });
      const audio = new Audio(bridge.convertFileSrc(file));
      await new Promise((resolve, reject) => {
        audio.onloadedmetadata = resolve;
        audio.onerror = () => reject(new Error(`media error ${audio.error?.code}`));
      });
      const duration = audio.duration;
      audio.currentTime = duration / 2;
      await new Promise((resolve) => (audio.onseeked = resolve));
      return { duration, at: audio.currentTime };
    }, reply.url);
    assert.ok(Math.abs(played.duration - 60) < 1, `duration ${played.duration}`);
    assert.ok(Math.abs(played.at - 30) < 1, `seeked to ${played.at}`);
  });
});
