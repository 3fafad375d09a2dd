// A voice note recorded in the desktop executable on Chromium's fake microphone (--test-fake-media): held,
// sent by a second tap, uploaded through the host and stored on the server with a non-empty body.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { appPage, DESKTOP_EXE, frame, qrContent, startDesktop } from './harness.js';
import { findChatId, restAs } from './chatSession.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('voice notes in the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let desktop;

  before(async () => {
    desktop = await startDesktop({ seed: 'demo', args: ['--test-fake-media'] });
  });
  after(() => desktop?.stop());

  it('records, sends and uploads a voice note', async () => {
    const { server, browser } = desktop;
    const page = await appPage(browser);
    // The invite card would sit over the composer.
    await page.waitForFunction(() => document.readyState === 'complete');
    await page.evaluate(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
    await page.reload();
    const content = await qrContent(page);
    await server.control('qr/approve', { username: 'demo', token: new URL(content).searchParams.get('token') });
    await frame(page).waitFor();
    const demo = await restAs({ server }, 'demo', 'demo12345');
    const chatId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
    await page.locator(`[data-chat-id="${chatId}"]`).first().click();
    await page.locator(`.screen[data-chat-id="${chatId}"]`).waitFor();

    const record = page.locator('button.record');
    const box = await record.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.waitForTimeout(320);
    await page.mouse.up();
    await page.getByRole('button', { name: 'Отправить голосовое' }).waitFor();
    await page.waitForTimeout(1200);
    await page.getByRole('button', { name: 'Отправить голосовое' }).click();

    const voiceTexts = async () =>
      (await demo.call('GET', `/chats/${chatId}/messages?limit=50`)).messages.map((m) => m.text).filter((t) => t.includes('"voice":true'));
    for (const end = Date.now() + 20_000; (await voiceTexts()).length === 0; ) {
      if (Date.now() > end) throw new Error('no voice note on the server');
      await new Promise((r) => setTimeout(r, 150));
    }
    const item = JSON.parse((await voiceTexts())[0].slice('[[attach]]'.length)).items[0];
    assert.match(item.name, /^voice-\d+\.(webm|ogg|m4a|aac)$/);
    const file = await fetch(new URL(item.url, server.url));
    assert.ok((await file.arrayBuffer()).byteLength > 0);
  });
});
