// Media flows in web mode: files dropped on the chat go through the editor to the peer; a 12-megapixel photo
// cropped and drawn on leaves as a 1080 × 1080 JPEG; the viewer pages a seven-photo album without wrapping,
// downloads, edits and sends to the open chat, and offers no download where the group forbids saving; the
// location goes out as "📍 Геопозиция" with plain coordinates.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, animationsSettled, fileStack, ROOT, twoFrames, unexpected } from './harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage, shotBothThemes } from './chatSession.js';
import { postAttachments } from './fixtures/chat_media.js';
import { jpegSize } from './fixtures/jpeg_size.js';
import { gradientPng } from './fixtures/png.js';

const PNG = readFileSync(path.join(ROOT, 'frontend/public/images/pinned.png'));
const PHOTOS = Array.from({ length: 7 }, (_, i) => gradientPng(480, 320, [30 + i * 30, 90, 160], [250, 170 - i * 15, 80]));

let demo;
let aliceChat;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  aliceChat = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
});

const lastMessage = async (chatId) => (await demo.call('GET', `/chats/${chatId}/messages?limit=1`)).messages.at(-1);

async function waitFor(check, what, ms = 20_000) {
  for (const end = Date.now() + ms; ; ) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not in time`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

/** Drops files made in the page (photos drawn on a canvas, a PDF written as text) on the chat screen. */
async function dropFiles(page, files) {
  const transfer = await page.evaluateHandle(async (list) => {
    const dt = new DataTransfer();
    for (const f of list) {
      if (f.kind === 'photo') {
        const canvas = new OffscreenCanvas(f.width, f.height);
        const g = canvas.getContext('2d');
        g.fillStyle = f.color;
        g.fillRect(0, 0, f.width, f.height);
        g.fillStyle = '#fff';
        g.fillRect(f.width / 4, f.height / 4, f.width / 2, f.height / 2);
        const type = f.name.endsWith('.jpg') ? 'image/jpeg' : 'image/png';
        dt.items.add(new File([await canvas.convertToBlob({ type, quality: 0.9 })], f.name, { type }));
      } else dt.items.add(new File(['%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n'], f.name, { type: 'application/pdf' }));
    }
    return dt;
  }, files);
  for (const type of ['dragenter', 'dragover', 'drop']) await page.dispatchEvent('.screen[data-chat-id]', type, { dataTransfer: transfer });
}

const attachmentOf = (message) => JSON.parse(message.text.slice('[[attach]]'.length));

describe('attachments dropped on the chat', () => {
  it('sends a photo and a PDF through the editor, then two photos and a PDF as an album with the file', async () => {
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const b = await signedInPage(stack, 'alice', 'alice12345', { theme: 'light' });
    await openChatByAddress(stack, a.page, aliceChat);
    await openChatByAddress(stack, b.page, aliceChat);

    await dropFiles(a.page, [{ kind: 'photo', name: 'drop.png', width: 320, height: 240, color: '#2a7' }, { kind: 'pdf', name: 'report.pdf' }]);
    const sheet = a.page.getByRole('dialog', { name: 'Вложения' });
    await sheet.getByRole('heading', { name: 'Вложение' }).waitFor();
    await sheet.locator('.editor img').waitFor();
    await shotBothThemes(a.page, 'attachment-editor');
    await sheet.getByRole('button', { name: 'Отправить', exact: true }).click();
    await sheet.waitFor({ state: 'detached' });
    const first = await waitFor(async () => {
      const m = await lastMessage(aliceChat);
      return m.text.startsWith('[[attach]]') ? m : null;
    }, 'the dropped files on the server');
    // A photo's size goes with it, so that the receiver reserves its place before it loads.
    const described = (message) => attachmentOf(message).items.map((i) => [i.kind, i.name, i.width, i.height]);
    assert.deepEqual(described(first), [['image', 'drop.png', 320, 240], ['document', 'report.pdf', undefined, undefined]]);
    const theirs = b.page.locator(`[data-message-id="${first.id}"]`);
    await theirs.getByRole('button', { name: /Открыть фото/ }).waitFor();
    await theirs.getByText('report.pdf').waitFor();

    await dropFiles(a.page, [
      { kind: 'photo', name: 'one.png', width: 200, height: 200, color: '#27a' },
      { kind: 'photo', name: 'two.png', width: 200, height: 300, color: '#a27' },
      { kind: 'pdf', name: 'notes.pdf' },
    ]);
    await sheet.locator('.editor img').waitFor();
    await animationsSettled(a.page);
    await sheet.getByRole('button', { name: 'Отправить', exact: true }).click();
    await sheet.waitFor({ state: 'detached' });
    const second = await waitFor(async () => {
      const m = await lastMessage(aliceChat);
      return m.id !== first.id && m.text.startsWith('[[attach]]') ? m : null;
    }, 'the second drop on the server');
    assert.deepEqual(described(second), [['image', 'one.png', 200, 200], ['image', 'two.png', 200, 300], ['document', 'notes.pdf', undefined, undefined]]);
    const album = b.page.locator(`[data-message-id="${second.id}"]`);
    await album.getByRole('button', { name: 'Открыть фото 2' }).waitFor();
    await album.getByText('notes.pdf').waitFor();
    for (const side of [a, b]) assert.deepEqual(unexpected(side.errors, []), []);
  });

  it('captions a file in the editor without the photo wording', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, aliceChat);
    await dropFiles(page, [{ kind: 'pdf', name: 'plan.pdf' }]);
    const sheet = page.getByRole('dialog', { name: 'Вложения' });
    await sheet.locator('.editor .file-card', { hasText: 'plan.pdf' }).waitFor();
    await sheet.getByRole('textbox', { name: 'Добавить подпись' }).waitFor();
    assert.equal(await sheet.getByText('Подпись к фото').count(), 0);
    await shotBothThemes(page, 'attachment-editor-file');
    await sheet.getByRole('button', { name: 'Закрыть' }).first().click();
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('crops and draws on a 12-megapixel photo and sends a 1080 × 1080 JPEG', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, aliceChat);
    await dropFiles(page, [{ kind: 'photo', name: 'big.jpg', width: 4000, height: 3000, color: '#456' }]);
    const sheet = page.getByRole('dialog', { name: 'Вложения' });
    const stage = sheet.locator('.editor .stage');
    await stage.locator('img').waitFor();

    await sheet.getByRole('button', { name: 'Обрезать' }).click();
    const crop = stage.locator('.crop');
    const box = await crop.boundingBox();
    await page.mouse.move(box.x + box.width - 2, box.y + box.height - 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.6, box.y + box.height * 0.6, { steps: 5 });
    await page.mouse.up();
    assert.ok((await crop.boundingBox()).width < box.width * 0.9, 'the crop frame shrank');
    await shotBothThemes(page, 'attachment-editor-crop');
    await sheet.getByRole('button', { name: 'Готово' }).click();

    await sheet.getByRole('button', { name: 'Рисовать' }).click();
    const picture = await stage.boundingBox();
    await page.mouse.move(picture.x + picture.width * 0.3, picture.y + picture.height * 0.3);
    await page.mouse.down();
    await page.mouse.move(picture.x + picture.width * 0.6, picture.y + picture.height * 0.5, { steps: 8 });
    await page.mouse.up();
    assert.equal(await stage.locator('polyline').count(), 1);
    await sheet.getByRole('button', { name: 'Готово' }).click();

    await sheet.getByRole('button', { name: 'Отправить', exact: true }).click();
    await sheet.waitFor({ state: 'detached', timeout: 60_000 });
    const sent = await waitFor(async () => {
      const m = await lastMessage(aliceChat);
      return m.text.startsWith('[[attach]]') && attachmentOf(m).items[0].mime === 'image/jpeg' ? m : null;
    }, 'the edited photo on the server');
    const url = new URL(attachmentOf(sent).items[0].url, stack.server.url);
    const bytes = Buffer.from(await (await fetch(url)).arrayBuffer());
    assert.deepEqual(jpegSize(bytes), { width: 1080, height: 1080 });
    assert.deepEqual(unexpected(errors, []), []);
  });
});

describe('media viewer', () => {
  it('pages a seven-photo album without wrapping, downloads, edits and sends to the open chat', async () => {
    const photos = PHOTOS.map((bytes, i) => ({ bytes, name: `p${i + 1}.png`, type: 'image/png', kind: 'image' }));
    const album = await postAttachments(stack, demo, aliceChat, photos, 'Семь снимков');
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await openChatByAddress(stack, page, aliceChat);
    await page.locator(`[data-message-id="${album.id}"]`).getByRole('button', { name: 'Открыть фото 4' }).click();
    const viewer = page.getByRole('dialog', { name: 'Просмотр медиа' });
    await viewer.getByText('4 / 7').waitFor();
    await viewer.locator('img').first().waitFor();
    await shotBothThemes(page, 'media-viewer');
    for (const expected of ['5 / 7', '6 / 7', '7 / 7', '7 / 7']) {
      await page.keyboard.press('ArrowRight');
      await viewer.getByText(expected).waitFor();
    }
    for (let i = 0; i < 7; i += 1) await page.keyboard.press('ArrowLeft');
    await viewer.getByText('1 / 7').waitFor();

    const download = page.waitForEvent('download');
    await viewer.getByRole('button', { name: 'Скачать' }).click();
    const saved = await download;
    assert.deepEqual(readFileSync(await saved.path()), PHOTOS[0]);
    await page.getByText('Фото сохранено').waitFor();

    await viewer.getByRole('button', { name: 'Редактировать' }).click();
    await viewer.getByRole('button', { name: 'Рисовать' }).click();
    const surface = await viewer.locator('.layer').boundingBox();
    await page.mouse.move(surface.x + surface.width * 0.2, surface.y + surface.height * 0.2);
    await page.mouse.down();
    await page.mouse.move(surface.x + surface.width * 0.7, surface.y + surface.height * 0.7, { steps: 8 });
    await page.mouse.up();
    await viewer.getByRole('button', { name: 'Отправить' }).click();
    await page.getByText('Фото отправлено').waitFor();
    await viewer.waitFor({ state: 'detached' });
    const sent = await waitFor(async () => {
      const m = await lastMessage(aliceChat);
      return m.id !== album.id && m.text.startsWith('[[attach]]') ? m : null;
    }, 'the edited photo in the open chat');
    assert.equal(attachmentOf(sent).items[0].mime, 'image/jpeg');
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('offers no download for media of a group that forbids saving', async () => {
    const alice = await restAs(stack, 'alice', 'alice12345');
    const group = (await alice.call('POST', '/chats/group', { title: 'Без сохранения', username: '', description: '', avatar_url: '', member_ids: [demo.user.id] })).chat.id;
    const posted = await postAttachments(stack, alice, group, [{ bytes: PNG, name: 'secret.png', type: 'image/png', kind: 'image' }]);
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const socket = page.waitForEvent('websocket');
    await openChatByAddress(stack, page, group);
    // The server tells this member's rights in the summary it pushes.
    const summary = (await demo.call('GET', '/chats')).chats.find((s) => s.chat.id === group);
    const pushed = (await socket).waitForEvent('framereceived', (f) => String(f.payload).includes('chat.updated'));
    await stack.server.control('ws/push', { username: 'demo', type: 'chat.updated', payload: { ...summary, my_permissions: { save_media: false } } });
    await pushed;
    await twoFrames(page);
    await page.locator(`[data-message-id="${posted.id}"]`).getByRole('button', { name: 'Открыть фото' }).click();
    const viewer = page.getByRole('dialog', { name: 'Просмотр медиа' });
    await viewer.locator('img').first().waitFor();
    assert.equal(await viewer.getByRole('button', { name: 'Скачать' }).count(), 0);
    assert.deepEqual(unexpected(errors, []), []);
  });
});

describe('location', () => {
  it('sends "📍 Геопозиция" with the coordinates written without padding zeros', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    await page.context().grantPermissions(['geolocation']);
    await page.context().setGeolocation({ latitude: 55.75, longitude: 37.6 });
    await openChatByAddress(stack, page, aliceChat);
    await page.getByRole('button', { name: 'Вложение' }).click();
    const sheet = page.getByRole('dialog', { name: 'Вложения' });
    await shotBothThemes(page, 'attachment-sheet-desktop');
    await sheet.getByRole('button', { name: 'Гео' }).click();
    const sent = await waitFor(async () => {
      const m = await lastMessage(aliceChat);
      return m.text.startsWith('📍') ? m : null;
    }, 'the location on the server');
    assert.equal(sent.text, '📍 Геопозиция\nhttps://www.openstreetmap.org/search?q=55.75,37.6');
    assert.deepEqual(unexpected(errors, []), []);
  });

  it('shows the sheet on a phone', async () => {
    const { page, errors } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE });
    await openChatByAddress(stack, page, aliceChat);
    await page.getByRole('button', { name: 'Вложение' }).click();
    await page.getByRole('dialog', { name: 'Вложения' }).getByRole('button', { name: 'Файл' }).waitFor();
    await shotBothThemes(page, 'attachment-sheet-phone');
    assert.deepEqual(unexpected(errors, []), []);
  });
});
