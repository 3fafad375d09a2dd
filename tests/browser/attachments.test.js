// Sending photos in web mode: three picked photos leave as one album that both sides see, and an upload
// the server refuses leaves the message failed until a tap on it sends it again.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { fileStack, ROOT, shot, unexpected, waitUntil } from './harness.js';
import { findChatId, openChatByAddress, paintTheme, restAs, signedInPage } from './chatSession.js';

const PNG = readFileSync(path.join(ROOT, 'frontend/public/images/pinned.png'));
const photos = (prefix) => ['a', 'b', 'c'].map((n) => ({ name: `${prefix}-${n}.png`, mimeType: 'image/png', buffer: PNG }));

let demo;
let directId;
const stack = fileStack(async () => {
  demo = await restAs(stack, 'demo', 'demo12345');
  directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
});


const albumTexts = async () =>
  (await demo.call('GET', `/chats/${directId}/messages?limit=200`)).messages.map((m) => m.text).filter((t) => t.startsWith('[[attach]]'));

async function sendPhotos(page, prefix, caption) {
  await page.getByRole('button', { name: 'Вложение' }).click();
  await page.locator('input[type="file"][multiple]').setInputFiles(photos(prefix));
  const sheet = page.getByRole('dialog', { name: 'Вложения' });
  await sheet.getByRole('heading', { name: 'Альбом' }).waitFor();
  await sheet.getByPlaceholder('Добавить подпись').fill(caption);
  await sheet.getByRole('button', { name: 'Отправить', exact: true }).click();
  await sheet.waitFor({ state: 'detached' });
}

describe('photos in a chat', () => {
  it('sends three photos as one album, and a refused upload is sent again by a tap', async () => {
    const a = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light' });
    const b = await signedInPage(stack, 'alice', 'alice12345', { theme: 'light' });
    await openChatByAddress(stack, a.page, directId);
    await openChatByAddress(stack, b.page, directId);

    await sendPhotos(a.page, 'trip', 'Отпуск');
    const mine = a.page.locator('.message-anchor').filter({ hasText: 'Отпуск' }).last();
    assert.equal(await mine.getByRole('button', { name: /^Открыть фото \d$/ }).count(), 3);
    await waitUntil(async () => (await albumTexts()).length === 1, 'the album on the server');
    const payload = JSON.parse((await albumTexts())[0].slice('[[attach]]'.length));
    assert.equal(payload.caption, 'Отпуск');
    assert.deepEqual(payload.items.map((i) => [i.kind, i.name]), [['image', 'trip-a.png'], ['image', 'trip-b.png'], ['image', 'trip-c.png']]);
    const theirs = b.page.locator('.message-anchor').filter({ hasText: 'Отпуск' }).last();
    await theirs.getByRole('button', { name: 'Открыть фото 3' }).waitFor();
    await mine.locator('.album img').first().waitFor();
    await shot(a.page, 'attachments-album-light');
    await paintTheme(a.page, 'dark');
    await shot(a.page, 'attachments-album-dark');
    await paintTheme(a.page, 'light');

    await stack.server.control('fail', { path: '/uploads', method: 'POST', status: 500 });
    await sendPhotos(a.page, 'again', 'Ещё раз');
    const retry = a.page.getByRole('button', { name: 'Не удалось отправить, нажмите для повтора' });
    await retry.waitFor();
    assert.equal((await albumTexts()).length, 1);
    await retry.click();
    await waitUntil(async () => (await albumTexts()).length === 2, 'the retried album on the server');
    await retry.waitFor({ state: 'detached' });
    await b.page.locator('.message-anchor').filter({ hasText: 'Ещё раз' }).getByRole('button', { name: 'Открыть фото 3' }).waitFor();

    assert.deepEqual(unexpected(a.errors, [500]), []);
    assert.deepEqual(b.errors, []);
  });
});
