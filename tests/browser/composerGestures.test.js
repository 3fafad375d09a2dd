// Gestures and layouts of the composer and the floating circle in web mode: a two-finger pinch resizes the
// floating circle between its clamps; the desktop sticker popup opens at its button, sends and closes on a
// press outside; on a phone an on-screen keyboard lifts the composer row above itself; a voice note on a
// machine without a microphone says why it cannot record.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { ANDROID_PHONE, CHROMIUM_ARGS, settledShot, startStack, unexpected, waitUntil } from './harness.js';
import { findChatId, openChatByAddress, paintTheme, restAs, signedInPage } from './chatSession.js';

let stack;
let browser;
let demo;
let directId;
let mediaChatId;

before(async () => {
  stack = await startStack();
  await stack.server.control('seed', { preset: 'media' });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, '--autoplay-policy=no-user-gesture-required'] });
  stack = { ...stack, browser };
  demo = await restAs(stack, 'demo', 'demo12345');
  directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
  mediaChatId = await findChatId(demo, (s) => s.chat.title === 'Музыка и голосовые');
});
after(async () => {
  await browser?.close();
  await stack?.stop();
});

const texts = async (chatId) => (await demo.call('GET', `/chats/${chatId}/messages?limit=200`)).messages.map((m) => m.text);

describe('floating circle', () => {
  it('grows and shrinks by a pinch and stops at 280 and 88 px', async () => {
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, mediaChatId);
    await page.getByRole('button', { name: 'Воспроизвести видеокружок' }).click();
    await page.getByRole('button', { name: 'Пауза' }).first().waitFor();
    await page.goBack();
    const note = page.locator('.floating-note');
    await note.waitFor();
    await page.waitForFunction(() => document.querySelector('.floating-note')?.getAnimations().length === 0);
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
    /** Two fingers on opposite corners of the square (outside the round video), moved to `to`, lifted. */
    const pinch = async (to) => {
      const box = await note.boundingBox();
      const from = [
        [box.x + 3, box.y + 3],
        [box.x + box.width - 3, box.y + box.height - 3],
      ];
      await touch('touchStart', from);
      for (let step = 1; step <= 6; step += 1) {
        await touch(
          'touchMove',
          from.map(([x, y], i) => [x + ((to[i][0] - x) * step) / 6, y + ((to[i][1] - y) * step) / 6]),
        );
      }
      await touch('touchEnd', []);
      return note.evaluate((el) => ({ size: parseFloat(el.style.width), left: parseFloat(el.style.left), top: parseFloat(el.style.top) }));
    };
    const grown = await pinch([
      [20, 70],
      [390, 700],
    ]);
    assert.equal(grown.size, 280);
    assert.ok(grown.left >= 0 && grown.left + 280 <= 400 && grown.top >= 0 && grown.top + 280 <= 800, `inside the window: ${JSON.stringify(grown)}`);
    const box = await note.boundingBox();
    const middle = [box.x + box.width / 2, box.y + box.height / 2];
    const shrunk = await pinch([
      [middle[0] - 4, middle[1] - 4],
      [middle[0] + 4, middle[1] + 4],
    ]);
    assert.equal(shrunk.size, 88);
    // Still playing: a pinch is no tap.
    await page.getByRole('button', { name: 'Видео-кружок' }).waitFor();
    assert.equal(await page.locator('.floating-note video').evaluate((v) => v.paused), false);
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

describe('desktop sticker popup', () => {
  it('opens at its button, sends a sticker and closes on a press outside', async () => {
    // The demo user keeps the pack that the media chat's sticker carries.
    const carried = (await texts(mediaChatId)).find((t) => t.startsWith('[[sticker]]'));
    const pack = JSON.parse(carried.slice('[[sticker]]'.length)).pack;
    const settings = await demo.call('GET', '/settings');
    await demo.call('PUT', '/settings', { ...settings, extra: { ...(settings.extra ?? {}), sticker_packs: { v: 1, packs: [pack] } } });
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, directId);
    const toggle = page.getByRole('button', { name: 'Стикеры', exact: true });
    await toggle.click();
    const popup = page.locator('.picker.popup');
    await popup.getByRole('button', { name: pack.stickers[0].name }).waitFor();
    const [button, panel] = [await page.locator('.sticker-anchor').boundingBox(), await popup.boundingBox()];
    assert.ok(panel.y + panel.height <= button.y + 2, 'the popup stands above its button');
    assert.equal(await page.locator('.sticker-dock').count(), 0, 'no dock on the desktop');
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `sticker-popup-desktop-${theme}`);
    }
    const before = (await texts(directId)).filter((t) => t.startsWith('[[sticker]]')).length;
    await popup.getByRole('button', { name: pack.stickers[1].name }).click();
    await waitUntil(async () => (await texts(directId)).filter((t) => t.startsWith('[[sticker]]')).length !== before, 'a sticker message on the server');
    const sent = JSON.parse((await texts(directId)).find((t) => t.startsWith('[[sticker]]')).slice('[[sticker]]'.length));
    assert.equal(sent.sticker.name, pack.stickers[1].name);
    // A press anywhere outside the button and the popup closes it.
    if (!(await popup.isVisible())) await toggle.click();
    await page.locator('.scroll.messages').click({ position: { x: 20, y: 20 } });
    await popup.waitFor({ state: 'detached' });
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

describe('on-screen keyboard', () => {
  it('lifts the composer row by the covered height above 80 px and keeps the list at its end', async () => {
    // Enough messages that the list scrolls once the keyboard takes its share.
    for (let i = 0; i < 30; i += 1) await demo.call('POST', `/chats/${directId}/messages`, { text: `Строка ${i + 1}` });
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, directId);
    const field = page.locator('.composer textarea');
    await field.click();
    // What an Android web view reports when its keyboard rises: a shorter visual viewport and a resize.
    const keyboard = (px) =>
      page.evaluate((covered) => {
        Object.defineProperty(VisualViewport.prototype, 'height', { configurable: true, get: () => window.innerHeight - covered });
        window.visualViewport.dispatchEvent(new Event('resize'));
      }, px);
    const padding = () => page.locator('.composer').evaluate((el) => getComputedStyle(el).paddingBottom);
    const listAtEnd = () => page.locator('.scroll.messages').evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight < 4);

    await keyboard(300);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.composer')).paddingBottom === '308px');
    const row = await page.locator('.composer .row').boundingBox();
    assert.ok(row.y + row.height <= 800 - 300, `the row ends at ${row.y + row.height}, above the keyboard`);
    await settledShot(page, 'composer-keyboard-light');
    // The reader scrolled up (short of the top, which would load older history meanwhile); the keyboard moving
    // with the field focused brings the list back to its end.
    await page.locator('.scroll.messages').evaluate((el) => (el.scrollTop = el.scrollHeight - el.clientHeight - 300));
    assert.equal(await listAtEnd(), false, 'the list scrolls');
    await keyboard(320);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.composer')).paddingBottom === '328px');
    await page.waitForFunction(() => {
      const el = document.querySelector('.scroll.messages');
      return el.scrollHeight - el.scrollTop - el.clientHeight < 4;
    });

    await keyboard(70);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.composer')).paddingBottom === '8px');
    // With the sticker panel open the keyboard's space is the panel's.
    await keyboard(300);
    await page.getByRole('button', { name: 'Стикеры', exact: true }).click();
    await page.locator('.sticker-dock').waitFor();
    assert.equal(await padding(), '8px');
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

describe('voice note without a microphone', () => {
  it('says the microphone could not be opened and records nothing', async () => {
    // This browser has no fake devices: the capture fails as on a machine without a microphone, and says so.
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, directId);
    const box = await page.getByRole('button', { name: 'Голосовое сообщение' }).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    // Held past the threshold, the recorder tries the microphone and says it failed.
    await page.getByText('Микрофон не найден. Проверьте подключение устройства.').waitFor();
    await page.mouse.up();
    assert.equal(await page.locator('.record-bar:not([inert])').count(), 0);
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});
