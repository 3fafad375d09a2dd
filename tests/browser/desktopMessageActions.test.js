// The message menu in the desktop executable: "Скачать" on a photo writes "photo-…" with the original bytes into
// the download directory, and a bug report from the support chat carries the host's diagnostic files.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { api, login } from '../../tools/devserver/testing/client.js';
import { appPage, DESKTOP_EXE, frame, qrContent, ROOT, startDesktop } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');
const PNG = readFileSync(path.join(ROOT, 'frontend/public/images/pinned.png'));

describe('message actions in the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let desktop;
  let page;
  let downloads;
  let demo;

  before(async () => {
    downloads = mkdtempSync(path.join(tmpdir(), 'korvallin-downloads-'));
    desktop = await startDesktop({ seed: 'demo', env: { XDG_DOWNLOAD_DIR: downloads } });
    page = await appPage(desktop.browser);
    const content = await qrContent(page);
    await desktop.server.control('qr/approve', { username: 'demo', token: new URL(content).searchParams.get('token') });
    await frame(page).waitFor();
    const { tokens } = await login(desktop.server.url, 'demo', 'demo12345');
    demo = async (method, route, body) => (await api(desktop.server.url, method, route, { token: tokens.access_token, body })).body;
  });

  after(async () => {
    await desktop?.stop();
    if (downloads) rmSync(downloads, { recursive: true, force: true });
  });

  const rowOf = (text) => page.getByRole('list', { name: 'Чаты' }).getByRole('listitem').filter({ hasText: text });

  it('saves a photo from the menu as "photo-…" with the original bytes', async () => {
    const uploaded = await page.evaluate((bytes) => window.__KORVALLIN_IPC__.invoke('upload_file', { bytes, filename: 'pinned.png' }), [...PNG]);
    const saved = (await demo('GET', '/chats')).chats.find((s) => s.chat.type === 'saved').chat.id;
    const item = { kind: 'image', url: uploaded.url, name: 'pinned.png', size: PNG.length, mime: 'image/png' };
    await demo('POST', `/chats/${saved}/messages`, { text: `[[attach]]${JSON.stringify({ v: 1, items: [item] })}`, reply_to_id: null });

    await rowOf('Избранное').click();
    const photo = page.locator(`.screen[data-chat-id="${saved}"] .message-anchor`).last().locator('.bubble').first();
    await photo.waitFor();
    await photo.click({ button: 'right' });
    const menu = page.getByRole('menu');
    await menu.waitFor();
    const box = await menu.boundingBox();
    const view = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width && box.y + box.height <= view.height, 'the menu stays inside the window');
    await menu.getByRole('menuitem', { name: 'Скачать' }).click();
    await page.getByText('Файл сохранён').waitFor();

    let files = [];
    for (let i = 0; i < 100 && files.length === 0; i += 1) {
      files = readdirSync(downloads).filter((name) => name.startsWith('photo-') && !name.endsWith('.crdownload'));
      if (files.length === 0) await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(files.length, 1, `one photo in ${readdirSync(downloads).join(', ')}`);
    assert.match(files[0], /^photo-.*\.png$/);
    assert.deepEqual(readFileSync(path.join(downloads, files[0])), PNG);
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
