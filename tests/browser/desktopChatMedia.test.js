// The desktop executable against the fake server, with a web-mode peer in Chromium: a picture dropped into the
// real window is uploaded through the host and shown from its media cache under /__media/, and a secret chat
// started from the window's chat list is accepted and read on both sides while the server holds ciphertext.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import {
  appPage,
  approveQrSignIn,
  attachToHost,
  buildFrontend,
  CHROMIUM_ARGS,
  DESKTOP_EXE,
 
  launchHost,
  startXvfb,
  stopHost,
  unexpected,
} from './harness.js';
import { openChatByAddress, restAs, signedInPage } from './chatSession.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('chat media and secret chats in the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  const d = {};
  let page;
  let demo;
  before(async () => {
    d.home = mkdtempSync(path.join(tmpdir(), 'korvallin-chat-media-'));
    d.appDir = buildFrontend();
    d.server = await startDevServer({ appDir: d.appDir });
    await d.server.control('seed', { preset: 'demo' });
    d.web = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
    d.x = await startXvfb();
    d.host = launchHost({ display: d.x.display, serverUrl: d.server.url, home: d.home });
    d.browser = await attachToHost(d.host);
    page = await appPage(d.browser);
    page.errors = [];
    page.on('console', (m) => m.type() === 'error' && page.errors.push(m.text()));
    // Signed in before the window: a sign-in elsewhere during the window's start would raise a new-login alert
    // over the window.
    demo = await restAs({ server: d.server }, 'demo', 'demo12345');
    await approveQrSignIn(d.server, page, 'demo');
  });
  after(async () => {
    await d.browser?.close().catch(() => undefined);
    await stopHost(d.host);
    d.x?.xvfb.kill('SIGTERM');
    await d.web?.close();
    await d.server?.stop();
    rmSync(d.appDir, { recursive: true, force: true });
    rmSync(d.home, { recursive: true, force: true });
  });

  const openFromList = async (name) => {
    await page.locator('.row[data-chat-id]', { hasText: name }).first().click();
    await page.locator('.screen[data-chat-id] .hname', { hasText: name }).waitFor();
  };

  it('uploads a dropped picture through the host and shows it from /__media/', async () => {
    await openFromList('Алиса Смирнова');
    const file = path.join(d.home, 'dropped.png');
    const png = await page.evaluate(async () => {
      const canvas = new OffscreenCanvas(64, 48);
      const g = canvas.getContext('2d');
      g.fillStyle = '#c33';
      g.fillRect(0, 0, 64, 48);
      return [...new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer())];
    });
    writeFileSync(file, Buffer.from(png));
    // A real drag of a file from the desktop, as the window's input pipeline receives it.
    const cdp = await page.context().newCDPSession(page);
    const target = await page.locator('.screen[data-chat-id] .messages').boundingBox();
    const at = { x: target.x + target.width / 2, y: target.y + target.height / 2 };
    const data = { items: [], files: [file], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
    const sheet = page.getByRole('dialog', { name: 'Вложения' });
    await sheet.locator('.editor img').waitFor();
    await sheet.getByRole('button', { name: 'Отправить', exact: true }).click();
    await sheet.waitFor({ state: 'detached' });

    const chatId = await page.locator('.screen[data-chat-id]').getAttribute('data-chat-id');
    let message;
    for (const end = Date.now() + 20_000; !message && Date.now() < end; await new Promise((r) => setTimeout(r, 150))) {
      message = (await demo.call('GET', `/chats/${chatId}/messages?limit=1`)).messages.find((m) => m.text.includes('dropped.png'));
    }
    assert.ok(message, 'the dropped picture reached the server');
    const uploads = (await d.server.control('requests?path=/api/v1/uploads')).requests;
    assert.ok(uploads.some((r) => r.body?.parts?.[0]?.size === png.length), 'the host uploaded the file as dropped');
    // The sender's bubble keeps the local copy it sent; the host's media cache serves the uploaded file itself.
    await page.locator(`[data-message-id="${message.id}"] img`).first().waitFor();
    const url = JSON.parse(message.text.slice('[[attach]]'.length)).items[0].url;
    const shown = await page.evaluate(async (u) => {
      const bridge = window.__KORVALLIN_IPC__;
      const img = new Image();
      img.src = bridge.convertFileSrc(await bridge.invoke('media_local_path', { url: new URL(u, location.href).pathname }));
      await img.decode();
      return { src: img.src, width: img.naturalWidth };
    }, url);
    assert.match(shown.src, /\/__media\//);
    assert.equal(shown.width, 64);
    assert.deepEqual(unexpected(page.errors, []), []);
  });

  it('starts a secret chat from the chat list that a web-mode peer accepts and reads', async () => {
    const bob = await signedInPage({ server: d.server, browser: d.web }, 'bob', 'bob12345', { theme: 'light' });
    await page.locator('.row[data-chat-id]', { hasText: 'Борис Иванов' }).first().click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Секретный чат' }).click();
    await page.getByText('Запрос на секретный чат отправлен').waitFor();
    const secretId = await page.locator('.screen[data-chat-id]').getAttribute('data-chat-id');

    await openChatByAddress({ server: d.server }, bob.page, secretId);
    await bob.page.getByRole('button', { name: 'Принять' }).click();
    await page.getByText('Запрос на секретный чат отправлен').waitFor({ state: 'detached' });

    await page.locator('.composer textarea').fill('Секрет с рабочего стола');
    await page.locator('.composer textarea').press('Enter');
    await bob.page.locator('.message-anchor', { hasText: 'Секрет с рабочего стола' }).waitFor();
    await bob.page.locator('.composer textarea').fill('Ответ из браузера');
    await bob.page.locator('.composer textarea').press('Enter');
    await page.locator('.message-anchor', { hasText: 'Ответ из браузера' }).waitFor();
    const texts = (await demo.call('GET', `/chats/${secretId}/messages?limit=50`)).messages.map((m) => m.text);
    assert.equal(texts.length, 2);
    assert.ok(texts.every((t) => t.startsWith('[[e2ee:v1]]')), texts.join('\n'));
    assert.deepEqual(unexpected(page.errors, []), []);
    assert.deepEqual(unexpected(bob.errors, []), []);
  });
});
