// The message menu in the desktop executable: "Скачать" on a photo or a video writes "photo-…" or "video-…" with
// the original bytes into the download directory, and a bug report from the support chat carries the host's diagnostic files.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { uploadFromPage } from './fixtures/page_upload.js';
import { appPage, approveQrSignIn, DESKTOP_EXE, ROOT, startDesktop, waitUntil } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');
const PNG = readFileSync(path.join(ROOT, 'frontend/public/images/pinned.png'));

describe('message actions in the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let desktop;
  let page;
  let downloads;

  before(async () => {
    downloads = mkdtempSync(path.join(tmpdir(), 'korvallin-downloads-'));
    // Attached without Playwright's defaults, which would send the window's downloads to Playwright instead.
    desktop = await startDesktop({ seed: 'demo', env: { XDG_DOWNLOAD_DIR: downloads }, attach: { noDefaults: true } });
    page = await appPage(desktop.browser);
    await approveQrSignIn(desktop.server, page, 'demo');
  });

  after(async () => {
    await desktop?.stop();
    if (downloads) rmSync(downloads, { recursive: true, force: true });
  });

  // Set up through the window's own bridge: a second sign-in would raise the "new sign-in" alert over the window.
  const invoke = (name, args) => page.evaluate(([n, a]) => window.__KORVALLIN_IPC__.invoke(n, a), [name, args]);
  const rowOf = (text) => page.getByRole('list', { name: 'Чаты' }).getByRole('listitem').filter({ hasText: text });
  // The menu closes whenever the list scrolls, and the list still settles at its end while the new media message
  // takes its size: a menu closed that way is opened again.
  const pickFromMenu = (bubble, name) =>
    waitUntil(async () => {
      if (!(await page.getByRole('menu').isVisible())) await bubble.click({ button: 'right' });
      return page.getByRole('menu').getByRole('menuitem', { name }).click({ timeout: 2_000 }).then(() => true, () => false);
    }, `"${name}" picked from the menu`);

  it('saves a photo from the menu as "photo-…" with the original bytes', async () => {
    const uploaded = await invoke('upload_file', { bytes: [...PNG], filename: 'pinned.png' });
    const savedChat = (await invoke('list_chats')).chats.find((s) => s.chat.type === 'saved').chat.id;
    const item = { kind: 'image', url: uploaded.url, name: 'pinned.png', size: PNG.length, mime: 'image/png' };
    await invoke('send_message', { chatId: savedChat, text: `[[attach]]${JSON.stringify({ v: 1, items: [item] })}` });

    await rowOf('Избранное').click();
    const photo = page.locator(`.screen[data-chat-id="${savedChat}"] .message-anchor`).last().locator('.bubble').first();
    await photo.waitFor();
    await photo.click({ button: 'right' });
    const menu = page.getByRole('menu');
    await menu.waitFor();
    const box = await menu.boundingBox();
    const view = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width && box.y + box.height <= view.height, 'the menu stays inside the window');
    await pickFromMenu(photo, 'Скачать');
    await page.getByText('Файл сохранён').waitFor();

    // The file is in the folder the host was given, under the page's name, with the original bytes.
    let name;
    await waitUntil(
      () => (name = readdirSync(downloads).find((n) => n.startsWith('photo-') && !n.endsWith('.crdownload'))) && readFileSync(path.join(downloads, name)).length === PNG.length,
      `photo-… in ${downloads}`,
      30_000,
    );
    assert.match(name, /^photo-.*\.png$/);
    assert.deepEqual(readFileSync(path.join(downloads, name)), PNG);
  });

  // Larger than one answer of the app's media path, so the page joins several ranges of the cached file.
  it('saves a 9 MiB video from the menu whole', async () => {
    const size = 9 * 1024 * 1024 + 123;
    const { reply, sha256 } = await uploadFromPage(page, size, 'video-save', 'clip.mp4');
    const savedChat = (await invoke('list_chats')).chats.find((s) => s.chat.type === 'saved').chat.id;
    const item = { kind: 'video', url: reply.url, name: 'clip.mp4', size, mime: 'video/mp4' };
    const sent = await invoke('send_message', { chatId: savedChat, text: `[[attach]]${JSON.stringify({ v: 1, items: [item] })}` });

    const bubble = page.locator(`[data-message-id="${sent.id}"] .bubble`).first();
    await bubble.waitFor();
    await pickFromMenu(bubble, 'Скачать');
    let name;
    await waitUntil(
      () => (name = readdirSync(downloads).find((n) => n.startsWith('video-') && !n.endsWith('.crdownload'))) && readFileSync(path.join(downloads, name)).length === size,
      `video-… in ${downloads}`,
      60_000,
    );
    assert.equal(createHash('sha256').update(readFileSync(path.join(downloads, name))).digest('hex'), sha256);
  });

  it('files a bug report with the diagnostic files from the support chat', async () => {
    await rowOf('Support bot').click();
    const form = page.locator('.support');
    await form.getByRole('tab', { name: 'Баг' }).click();
    await form.getByRole('textbox', { name: 'Описание обращения' }).fill('Окно не закрывается по Escape');
    await form.getByRole('button', { name: 'Отправить' }).click();
    await page.getByText('Обращение отправлено').waitFor();
    const reports = (await desktop.server.control('requests?path=/api/v1/reports')).requests;
    const logs = String(reports.at(-1).body.logs ?? '');
    assert.match(logs, /^# UI log/);
    assert.match(logs, /# Diagnostic dir\n\S+/);
    assert.doesNotMatch(logs, /# Diagnostic files unavailable/);
  });
});
