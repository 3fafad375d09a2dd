// Voice notes, music, circles and stickers in web mode, on Chromium's fake microphone and camera: recording by
// hold, lock and cancel; the voice player's speeds and seeking; the one music element, its widgets and the
// profile track; circles floating outside their chat; sticker packs made, sent, added and deleted.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';
import { ANDROID_PHONE, animationsSettled, CHROMIUM_ARGS, ROOT, settledShot, shot, startStack, twoFrames, unexpected, waitUntil, watchRequests } from './harness.js';
import { findChatId, openChatByAddress, paintTheme, restAs, signedInPage } from './chatSession.js';
import { fakeCaptureChromiumArgs, FRAME_RGB, writeFakeCapture } from './fixtures/fake_capture.js';
const FIXTURES = path.join(ROOT, 'tools/devserver/fixtures/media');
const STICKER_FILES = [1, 2, 3, 4, 5].map((i) => ({ name: `shape-${i}.png`, mimeType: 'image/png', buffer: readFileSync(path.join(FIXTURES, `sticker-${i}.png`)) }));

let stack;
let capture;
let mediaBrowser;
let demo;
let alice;
let directId;
let mediaChatId;

before(async () => {
  stack = await startStack();
  await stack.server.control('seed', { preset: 'media' });
  capture = mkdtempSync(path.join(tmpdir(), 'korvallin-capture-'));
  const mediaArgs = [...fakeCaptureChromiumArgs(writeFakeCapture(capture)), '--autoplay-policy=no-user-gesture-required'];
  mediaBrowser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, ...mediaArgs] });
  stack = { ...stack, browser: mediaBrowser };
  demo = await restAs(stack, 'demo', 'demo12345');
  alice = await restAs(stack, 'alice', 'alice12345');
  directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
  mediaChatId = await findChatId(demo, (s) => s.chat.title === 'Музыка и голосовые');
});
after(async () => {
  await mediaBrowser?.close();
  await stack?.stop();
  if (capture) rmSync(capture, { recursive: true, force: true });
});

const texts = async (rest, chatId) => (await rest.call('GET', `/chats/${chatId}/messages?limit=200`)).messages.map((m) => m.text);
const voiceTexts = async () => (await texts(demo, directId)).filter((t) => t.startsWith('[[attach]]') && t.includes('"voice":true'));

/** Presses the record button, runs `during` with the press point, then lifts. */
async function pressRecord(page, during) {
  const button = page.getByRole('button', { name: /^(Голосовое сообщение|Видеокружок)$/ });
  const box = await button.boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await during(at);
  await page.mouse.up();
}

describe('voice notes', () => {
  it('records by hold, sends by a tap, cancels by sliding left and locks by sliding up', async () => {
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    const b = await signedInPage(stack, 'alice', 'alice12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, a.page, directId);
    await openChatByAddress(stack, b.page, directId);
    const { page } = a;
    // A bar still fading out is inert.
    const bar = page.locator('.record-bar:not([inert])');

    // Held past the threshold, the recorder shows its bar.
    await pressRecord(page, () => bar.waitFor());
    // Lifted, the recording goes on; the button now sends it.
    await page.getByRole('button', { name: 'Отправить голосовое' }).waitFor();
    await bar.getByText('0:01').waitFor({ state: 'attached' });
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      // The level meter never settles while the microphone is live: the theme is on once two frames are painted.
      await twoFrames(page);
      await shot(page, `voice-recorder-${theme}`);
    }
    await page.getByRole('button', { name: 'Отправить голосовое' }).click();
    await waitUntil(async () => (await voiceTexts()).length === 1, 'the voice note on the server');
    const item = JSON.parse((await voiceTexts())[0].slice('[[attach]]'.length)).items[0];
    assert.match(item.name, /^voice-\d+\.(webm|ogg|m4a|aac)$/);
    const file = await fetch(new URL(item.url, stack.server.url));
    assert.equal(file.status, 200);
    assert.ok((await file.arrayBuffer()).byteLength > 0, 'the recorded file has a body');
    await b.page.getByRole('group', { name: 'Голосовое сообщение' }).last().waitFor();

    const requests = watchRequests(page);
    // 49 px to the left: releasing discards the note.
    await pressRecord(page, async (at) => {
      await bar.waitFor();
      await page.mouse.move(at.x - 49, at.y, { steps: 4 });
      await page.getByText('Отпустите для отмены').waitFor();
    });
    await page.getByText('Запись отменена').waitFor();
    // 35 px up starts a locked recording at once; the bar's "Отменить" drops it.
    await pressRecord(page, async (at) => {
      await page.mouse.move(at.x, at.y - 35, { steps: 4 });
      await bar.waitFor();
    });
    await page.getByRole('button', { name: 'Отправить голосовое' }).waitFor();
    await page.getByRole('button', { name: 'Отменить' }).click();
    await bar.waitFor({ state: 'detached' });
    // What a cancelled recorder would send has been asked for and answered by now.
    await requests.settled();
    assert.equal((await voiceTexts()).length, 1, 'cancelled notes never leave');
    assert.deepEqual(unexpected(a.errors, []), []);
    await a.context.close();
    await b.context.close();
  });

  it('plays a voice note at three speeds that survive a pause, and seeks by a tap on the waveform', async () => {
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, mediaChatId);
    const voice = page.getByRole('group', { name: 'Голосовое сообщение' }).first();
    await voice.getByRole('button', { name: 'Воспроизвести' }).click();
    await voice.getByRole('button', { name: 'Пауза' }).waitFor();
    const speed = voice.getByRole('button', { name: 'Скорость воспроизведения' });
    assert.equal(await speed.textContent(), '1×');
    await speed.click();
    await speed.click();
    assert.equal(await speed.textContent(), '2×');
    await voice.getByRole('button', { name: 'Пауза' }).click();
    await voice.getByRole('button', { name: 'Воспроизвести' }).waitFor();
    assert.equal(await speed.textContent(), '2×', 'the speed stays shown while paused');
    await voice.getByRole('button', { name: 'Воспроизвести' }).click();
    assert.equal(await voice.locator('audio').evaluate((a) => a.playbackRate), 2);
    await voice.getByRole('button', { name: 'Пауза' }).click();
    const wave = voice.getByRole('button', { name: 'Перемотать голосовое' });
    const box = await wave.boundingBox();
    await page.mouse.click(box.x + box.width * 0.5, box.y + box.height / 2);
    const at = await voice.locator('audio').evaluate((a) => a.currentTime / a.duration);
    assert.ok(Math.abs(at - 0.5) < 0.05, `seeked to the middle, at ${at}`);
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await voice.scrollIntoViewIfNeeded();
      await settledShot(page, `voice-player-${theme}`);
    }
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

describe('music', () => {
  it('plays one element, swaps tracks, follows the user to the chat list and dismisses by a 73 px swipe', async () => {
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, mediaChatId);
    const tracks = page.getByRole('group', { name: 'Аудиофайл' });
    await tracks.first().getByRole('button', { name: 'Воспроизвести' }).click();
    await tracks.first().getByRole('button', { name: 'Пауза' }).waitFor();
    assert.equal(await page.locator('#korvallin-bg-audio').count(), 1);
    const firstSrc = await page.locator('#korvallin-bg-audio').getAttribute('src');
    await tracks.last().getByRole('button', { name: 'Воспроизвести' }).click();
    await tracks.last().getByRole('button', { name: 'Пауза' }).waitFor();
    assert.equal(await page.locator('#korvallin-bg-audio').count(), 1, 'another track replaces the element');
    assert.notEqual(await page.locator('#korvallin-bg-audio').getAttribute('src'), firstSrc);
    await tracks.first().getByRole('button', { name: 'Воспроизвести' }).waitFor();
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `music-track-${theme}`);
    }

    await page.goBack();
    const player = page.getByRole('region', { name: 'Сейчас играет' });
    await player.waitFor();
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `music-player-chats-${theme}`);
    }
    const swipe = async (dx) => {
      const box = await player.locator('.text').boundingBox();
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + 20, y);
      await page.mouse.down();
      await page.mouse.move(box.x + 20 + dx, y, { steps: 8 });
      await page.mouse.up();
    };
    await swipe(72);
    // A swipe far enough would be leaving by the time the spring-back has ended.
    await animationsSettled(page);
    assert.ok(await player.isVisible(), '72 px springs back');
    await swipe(73);
    await player.waitFor({ state: 'detached' });
    assert.equal(await page.locator('#korvallin-bg-audio').count(), 0);
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });

  it('shows the rail widget on the desktop and asks before replacing the profile track', async () => {
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, mediaChatId);
    const tracks = page.getByRole('group', { name: 'Аудиофайл' });
    await tracks.first().getByRole('button', { name: 'Воспроизвести' }).click();
    const widget = page.getByRole('navigation', { name: 'TARNIVElkos Desktop' }).getByRole('group', { name: 'Сейчас играет' });
    await widget.waitFor();
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `music-rail-${theme}`);
    }
    await widget.getByRole('button', { name: 'Пауза' }).first().click();
    await widget.getByRole('button', { name: 'Воспроизвести' }).first().waitFor();

    const addToProfile = async (track) => {
      await track.click({ button: 'right', position: { x: 4, y: 4 } });
      await page.getByRole('menuitem', { name: 'Добавить в профиль' }).click();
    };
    await addToProfile(page.locator('.message-anchor').filter({ hasText: 'demo-track' }).locator('.bubble'));
    await page.getByText('Музыка добавлена в профиль').waitFor();
    const saved = async () => (await demo.call('GET', '/users/me')).profile_extra?.profile_music;
    await waitUntil(async () => (await saved())?.title === 'demo-track', 'the first track on the profile');
    await addToProfile(page.locator('.message-anchor').filter({ hasText: 'evening-theme' }).locator('.bubble'));
    const confirm = page.getByRole('dialog', { name: 'Заменить музыку?' });
    await confirm.getByText('У вас уже стоит музыка, хотите заменить её?').waitFor();
    await confirm.getByRole('button', { name: 'Заменить' }).click();
    await waitUntil(async () => (await saved())?.title === 'evening-theme', 'the replaced track');
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });

  it("plays another user's profile track from their profile", async () => {
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'dark', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, directId);
    await page.locator('button.havatar').click();
    const card = page.getByRole('group', { name: 'Музыка в профиле' });
    await card.waitFor();
    await card.getByRole('button', { name: 'Воспроизвести' }).click();
    await card.getByRole('button', { name: 'Пауза' }).waitFor();
    await settledShot(page, 'music-profile-card-dark');
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();
  });
});

describe('video circles', () => {
  it('records a circle from the camera, previews and sends it; a microphone that fails records silently', async () => {
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    const b = await signedInPage(stack, 'alice', 'alice12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, a.page, directId);
    await openChatByAddress(stack, b.page, directId);
    const { page } = a;
    const circleTexts = async () => (await texts(demo, directId)).filter((t) => t.startsWith('[[video_note]]'));
    // A tap switches the record button to circles; a hold opens the recorder, which starts by itself.
    await page.getByRole('button', { name: 'Голосовое сообщение' }).click();
    await page.getByText('Режим: видеокружок').waitFor();
    const dialog = page.getByRole('dialog', { name: 'Видеокружок' });
    await pressRecord(page, () => dialog.waitFor());
    const stop = dialog.getByRole('button', { name: 'Остановить запись' });
    await stop.waitFor();
    const seconds = dialog.getByText(/^\d+\.\d\s/);
    await waitUntil(async () => parseFloat(await seconds.textContent()) >= 1.5, 'a circle of a second and a half');
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await twoFrames(page);
      await shot(page, `video-note-recorder-${theme}`);
    }
    await stop.click();
    await dialog.getByRole('button', { name: 'Переснять' }).waitFor();
    // The preview plays what the fake camera filmed: the fixture's red, below its white square.
    const pixel = await dialog.locator('.stage video:not(.back)').evaluate(async (video) => {
      // Past the first frames, which the canvas may have painted before the camera's first picture.
      while (video.readyState < 2 || video.currentTime < 0.5) await new Promise((r) => setTimeout(r, 50));
      const canvas = Object.assign(document.createElement('canvas'), { width: video.videoWidth, height: video.videoHeight });
      const context = canvas.getContext('2d');
      context.drawImage(video, 0, 0);
      return [...context.getImageData(canvas.width / 2, canvas.height * 0.85, 1, 1).data.slice(0, 3)];
    });
    assert.ok(pixel.every((v, i) => Math.abs(v - FRAME_RGB[i]) < 40), `preview pixel ${pixel}`);
    await dialog.getByRole('button', { name: 'Отправить' }).click();
    await dialog.waitFor({ state: 'detached' });
    await waitUntil(async () => (await circleTexts()).length === 1, 'the circle on the server');
    const note = JSON.parse((await circleTexts())[0].slice('[[video_note]]'.length));
    assert.equal(note.camera, 'front');
    assert.match(note.mime, /^video\/webm;codecs=vp8,opus$/);
    assert.ok(note.durationSec >= 1 && note.durationSec < 10, `duration ${note.durationSec}`);
    const file = await fetch(new URL(note.url, stack.server.url));
    assert.ok((await file.arrayBuffer()).byteLength > 0);
    await b.page.getByRole('button', { name: 'Воспроизвести видеокружок' }).last().waitFor();
    await b.context.close();
    await a.context.close();

    // The microphone fails to start: the circle records without sound and says so.
    const c = await signedInPage(stack, 'demo', 'demo12345', { theme: 'dark', device: ANDROID_PHONE });
    await c.context.addInitScript(() => {
      const original = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
      navigator.mediaDevices.getUserMedia = (constraints) =>
        constraints?.audio && !constraints.video ? Promise.reject(new DOMException('gone', 'NotReadableError')) : original(constraints);
    });
    await openChatByAddress(stack, c.page, directId);
    await c.page.getByRole('button', { name: 'Голосовое сообщение' }).click();
    const silent = c.page.getByRole('dialog', { name: 'Видеокружок' });
    await pressRecord(c.page, () => silent.waitFor());
    await silent.getByText('Микрофон не запустился, запись будет без звука').waitFor();
    await silent.getByRole('button', { name: 'Остановить запись' }).click();
    await silent.getByRole('button', { name: 'Отправить' }).click();
    await silent.waitFor({ state: 'detached' });
    await waitUntil(async () => (await circleTexts()).length === 2, 'the silent circle');
    assert.equal(JSON.parse((await circleTexts())[1].slice('[[video_note]]'.length)).mime, 'video/webm;codecs=vp8');
    assert.deepEqual(unexpected(c.errors, []), []);
    await c.context.close();
  });

  it('keeps a playing circle floating after leaving its chat; drag stops at the clamps; the desktop shows none', async () => {
    const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, mediaChatId);
    await page.getByRole('button', { name: 'Воспроизвести видеокружок' }).click();
    await page.getByRole('button', { name: 'Пауза' }).first().waitFor();
    await page.goBack();
    const floating = page.getByRole('button', { name: 'Видео-кружок' });
    await floating.waitFor();
    // Measured once its pop-in has ended (the scale would shift the box).
    await page.waitForFunction(() => document.querySelector('.floating-note')?.getAnimations().length === 0);
    const box = await page.locator('.floating-note').boundingBox();
    // A corner of the square outside the round video starts the drag.
    await page.mouse.move(box.x + 3, box.y + 3);
    await page.mouse.down();
    await page.mouse.move(box.x - 300, box.y - 300, { steps: 6 });
    await page.mouse.up();
    const moved = await page.locator('.floating-note').evaluate((el) => [parseFloat(el.style.left), parseFloat(el.style.top)]);
    assert.deepEqual(moved, [8, 56]);
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `video-note-floating-${theme}`);
    }
    await page.getByRole('button', { name: 'Закрыть', exact: true }).last().click();
    await floating.waitFor({ state: 'detached' });
    assert.deepEqual(unexpected(errors, []), []);
    await context.close();

    const desk = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, desk.page, mediaChatId);
    await desk.page.getByRole('button', { name: 'Воспроизвести видеокружок' }).click();
    await desk.page.getByRole('button', { name: 'Пауза' }).first().waitFor();
    await desk.page.getByRole('navigation', { name: 'TARNIVElkos Desktop' }).getByRole('button', { name: 'Чаты' }).click();
    await openChatByAddress(stack, desk.page, directId);
    await twoFrames(desk.page);
    assert.equal(await desk.page.getByRole('button', { name: 'Видео-кружок' }).count(), 0);
    await desk.context.close();
  });
});

describe('stickers', () => {
  it('makes a pack from five pictures, sends a sticker, the peer adds and deletes the pack, a second context sees it', async () => {
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    const b = await signedInPage(stack, 'alice', 'alice12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, a.page, directId);
    await openChatByAddress(stack, b.page, directId);
    const { page } = a;
    await page.getByRole('button', { name: 'Стикеры' }).click();
    await page.getByText('Нет стикеров').waitFor();
    await page.getByRole('button', { name: 'Настройки стикеров' }).click();
    const editor = page.getByRole('dialog', { name: 'Стикерпаки' });
    await editor.getByRole('button', { name: 'Создать стикерпак' }).click();
    await editor.getByPlaceholder('Название стикерпака').fill('Фигурки');
    await editor.locator('input[type="file"]').setInputFiles(STICKER_FILES);
    await editor.getByText('5/100').waitFor();
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `sticker-editor-${theme}`);
    }
    await editor.getByRole('button', { name: 'Сохранить' }).click();
    await page.getByText('Стикерпак создан').waitFor();
    await editor.getByText('5 стикеров').waitFor();
    await editor.getByRole('button', { name: 'Закрыть' }).click();
    const picker = page.locator('.sticker-dock');
    await picker.getByRole('tab', { name: 'Фигурки' }).waitFor();
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `sticker-picker-${theme}`);
    }
    await picker.getByRole('button', { name: 'shape-3.png' }).click();
    const stickerTexts = async () => (await texts(demo, directId)).filter((t) => t.startsWith('[[sticker]]'));
    await waitUntil(async () => (await stickerTexts()).length === 1, 'the sticker message');
    const sent = JSON.parse((await stickerTexts())[0].slice('[[sticker]]'.length));
    assert.equal(sent.sticker.name, 'shape-3.png');
    assert.equal(sent.pack.stickers.length, 5);

    const card = b.page.getByRole('button', { name: 'Открыть стикерпак' }).last();
    await card.click();
    const sheet = b.page.getByRole('dialog', { name: 'Фигурки' });
    for (const theme of ['light', 'dark']) {
      await paintTheme(b.page, theme);
      await settledShot(b.page, `sticker-pack-sheet-${theme}`);
    }
    await sheet.getByRole('button', { name: 'Добавить стикеры' }).click();
    await b.page.getByText('Стикерпак добавлен').waitFor();
    const alicePacks = async () => (await alice.call('GET', '/settings')).extra?.sticker_packs?.packs ?? [];
    await waitUntil(async () => (await alicePacks()).length === 1, "the pack in Alice's settings");
    await sheet.getByRole('button', { name: 'Удалить стикерпак' }).click();
    await sheet.getByText('Удалить этот стикерпак?').waitFor();
    await sheet.getByRole('button', { name: 'Удалить', exact: true }).click();
    await b.page.getByText('Стикерпак удален').waitFor();
    await waitUntil(async () => (await alicePacks()).length === 0, "the pack gone from Alice's settings");

    const second = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, second.page, directId);
    await second.page.getByRole('button', { name: 'Стикеры' }).click();
    await second.page.locator('.sticker-dock').getByRole('tab', { name: 'Фигурки' }).waitFor();
    for (const opened of [a, b, second]) {
      assert.deepEqual(unexpected(opened.errors, []), []);
      await opened.context.close();
    }
  });
});
