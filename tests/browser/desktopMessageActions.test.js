// The message menu in the desktop executable: "Копировать" fills the display's clipboard; "Скачать" on a photo or a
// video writes "photo-…" or "video-…" with the original bytes into the download directory, a document keeps its
// sender's name (cleaned, bounded, never over another file) from the menu and from the viewer; and a bug report from
// the support chat carries the host's diagnostic files.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { uploadFromPage } from './fixtures/page_upload.js';
import { appPage, approveQrSignIn, DESKTOP_EXE, ROOT, startDesktop, waitUntil } from './harness.js';
import { chatRow } from './chatSession.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb') && existsSync('/usr/bin/xclip');
const PNG = readFileSync(path.join(ROOT, 'frontend/public/images/pinned.png'));

describe('message actions in the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE}, Xvfb or xclip` }, () => {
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
  // The menu closes whenever the list scrolls, and the list still settles at its end while the new media message
  // takes its size: a menu closed that way is opened again.
  const pickFromMenu = (bubble, name) =>
    waitUntil(async () => {
      if (!(await page.getByRole('menu').isVisible())) await bubble.click({ button: 'right' });
      return page.getByRole('menu').getByRole('menuitem', { name }).click({ timeout: 2_000 }).then(() => true, () => false);
    }, `"${name}" picked from the menu`);

  // What the window put on its display's clipboard, as another program there reads it.
  const clipboardText = () =>
    new Promise((resolve) => execFile('xclip', ['-o', '-selection', 'clipboard', '-display', desktop.x.display], (error, out) => resolve(error ? '' : out)));
  const chatIdOf = async (pick) => (await invoke('list_chats')).chats.find(pick).chat.id;
  const savedChatId = () => chatIdOf((s) => s.chat.type === 'saved');
  const downloaded = (name) => (readdirSync(downloads).includes(name) ? readFileSync(path.join(downloads, name)) : null);
  // Where a part of an element's text is drawn, so the order the reader sees can be checked.
  const drawnX = (locator, part) =>
    locator.evaluate((el, wanted) => {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const at = node.data.indexOf(wanted);
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + wanted.length);
        return range.getBoundingClientRect().x;
      }
      return Number.NaN;
    }, part);
  async function sendDocument(name, body) {
    const bytes = Buffer.from(body);
    const uploaded = await invoke('upload_file', { bytes: [...bytes], filename: 'document.bin' });
    const item = { kind: 'document', url: uploaded.url, name, size: bytes.length, mime: 'application/pdf' };
    const sent = await invoke('send_message', { chatId: await savedChatId(), text: `[[attach]]${JSON.stringify({ v: 1, items: [item] })}` });
    await chatRow(page, 'Избранное').click();
    const bubble = page.locator(`[data-message-id="${sent.id}"] .bubble`).first();
    await bubble.waitFor();
    return { bubble, bytes };
  }

  it('copies a message into the clipboard of the window\'s display, and it pastes into another chat', async () => {
    const text = `Скопировано из окна ${Date.now()} ✅`;
    const sent = await invoke('send_message', { chatId: await savedChatId(), text });
    await chatRow(page, 'Избранное').click();
    const bubble = page.locator(`[data-message-id="${sent.id}"] .bubble`).first();
    await bubble.waitFor();
    await pickFromMenu(bubble, 'Копировать');
    await waitUntil(async () => (await clipboardText()) === text, 'the message text in the X clipboard');

    const team = await chatIdOf((s) => s.chat.title === 'Команда проекта');
    await chatRow(page, 'Команда проекта').click();
    const field = page.locator(`.screen[data-chat-id="${team}"] textarea`);
    await field.click();
    await page.keyboard.press('Control+V');
    await waitUntil(async () => (await field.inputValue()) === text, 'the copied text pasted into the other chat');
    await field.fill('');
  });

  it('draws a message with a right-to-left override in its written order', async () => {
    const sent = await invoke('send_message', { chatId: await savedChatId(), text: 'начало \u202Eсередина конец' });
    await chatRow(page, 'Избранное').click();
    const text = page.locator(`[data-message-id="${sent.id}"] .linkified`);
    await text.waitFor();
    assert.ok((await drawnX(text, 'конец')) > (await drawnX(text, 'середина')), 'the words after the override keep their order');
  });

  it('shows a document named with an override by its real extension and saves it under that name, never over another file', async () => {
    const { bubble, bytes } = await sendDocument('счёт\u202Efdp.exe', '%PDF-1.4 счёт');
    const doc = bubble.locator('.doc');
    await doc.waitFor();
    assert.equal(await doc.locator('.name').textContent(), 'счётfdp.exe');
    assert.equal(await doc.locator('.label').textContent(), 'EXE');
    assert.ok((await drawnX(doc.locator('.name'), 'exe')) > (await drawnX(doc.locator('.name'), 'fdp')), '".exe" is drawn last');

    await pickFromMenu(bubble, 'Скачать');
    await page.getByText('Файл сохранён в «Загрузки»: счётfdp.exe').waitFor();
    await waitUntil(() => downloaded('счётfdp.exe')?.equals(bytes), `счётfdp.exe in ${downloads}`, 30_000);

    // The viewer's "Скачать" takes the same name; the file saved first stays as it was.
    await writeFile(path.join(downloads, 'счётfdp.exe'), 'older file');
    await doc.click();
    const card = page.locator('.file-card');
    await card.getByRole('button', { name: 'Скачать' }).click();
    await waitUntil(() => downloaded('счётfdp (1).exe')?.equals(bytes), `счётfdp (1).exe in ${downloads}`, 30_000);
    assert.equal(readFileSync(path.join(downloads, 'счётfdp.exe'), 'utf8'), 'older file');
    await page.locator('.viewer-root .top').getByRole('button', { name: 'Закрыть' }).click();
    await card.waitFor({ state: 'detached' });
  });

  it('saves a document with a 300-character name full of hidden characters under a short safe name', async () => {
    const name = `\u202B${'Очень\u200B длинное имя '.repeat(16)}\u2067/../CON\u202C.pdf`;
    assert.ok(name.length > 300);
    const { bubble, bytes } = await sendDocument(name, '%PDF-1.4 long');
    const before = new Set(readdirSync(downloads));
    await pickFromMenu(bubble, 'Скачать');
    let saved;
    await waitUntil(
      () => (saved = readdirSync(downloads).find((n) => !before.has(n) && n.endsWith('.pdf'))) && readFileSync(path.join(downloads, saved)).equals(bytes),
      `the long-named document in ${downloads}`,
      30_000,
    );
    assert.ok(Buffer.byteLength(saved) <= 150, saved);
    assert.match(saved, /^Очень длинное имя Очень длинное имя .*\.pdf$/u);
    assert.doesNotMatch(saved, /[\u200B\u202A-\u202E\u2066-\u2069/]/u);
  });

  it('saves a photo from the menu as "photo-…" with the original bytes', async () => {
    const uploaded = await invoke('upload_file', { bytes: [...PNG], filename: 'pinned.png' });
    const savedChat = (await invoke('list_chats')).chats.find((s) => s.chat.type === 'saved').chat.id;
    const item = { kind: 'image', url: uploaded.url, name: 'pinned.png', size: PNG.length, mime: 'image/png' };
    await invoke('send_message', { chatId: savedChat, text: `[[attach]]${JSON.stringify({ v: 1, items: [item] })}` });

    await chatRow(page, 'Избранное').click();
    const photo = page.locator(`.screen[data-chat-id="${savedChat}"] .message-anchor`).last().locator('.bubble').first();
    await photo.waitFor();
    await photo.click({ button: 'right' });
    const menu = page.getByRole('menu');
    await menu.waitFor();
    const box = await menu.boundingBox();
    const view = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width && box.y + box.height <= view.height, 'the menu stays inside the window');
    await pickFromMenu(photo, 'Скачать');
    await page.getByText(/^Файл сохранён в «Загрузки»: photo-\d+\.png$/).waitFor();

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
    await chatRow(page, 'Support bot').click();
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
