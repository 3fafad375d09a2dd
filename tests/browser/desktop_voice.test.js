// A voice note recorded in the desktop executable on Chromium's fake microphone playing our tone: held,
// sent by a second tap, uploaded through the host and stored on the server carrying that tone. The desktop
// layout offers no circles: a tap on the button does not switch to them.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { appPage, approveQrSignIn, ARTEFACTS, DESKTOP_EXE, startDesktop, twoFrames, waitUntil } from './harness.js';
import { findChatId, restAs } from './chatSession.js';
import { fakeCaptureHostArgs, TONE_HZ, writeFakeCapture } from './fixtures/fake_capture.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');

describe('voice notes in the desktop window', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let desktop;
  let capture;

  before(async () => {
    capture = mkdtempSync(path.join(tmpdir(), 'korvallin-capture-'));
    desktop = await startDesktop({ seed: 'demo', args: fakeCaptureHostArgs(writeFakeCapture(capture)) });
  });
  after(async () => {
    await desktop?.stop();
    rmSync(capture, { recursive: true, force: true });
  });

  it('records, sends and uploads a voice note', async () => {
    const { server, browser } = desktop;
    const page = await appPage(browser);
    // The invite card would sit over the composer.
    await page.waitForFunction(() => document.readyState === 'complete');
    await page.evaluate(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
    await page.reload();
    // Signed in before the window: a sign-in elsewhere during the window's start would raise a new-login alert
    // over the window, and the press below is a bare mouse press that answers no alert first.
    const demo = await restAs({ server }, 'demo', 'demo12345');
    await approveQrSignIn(server, page, 'demo');
    const chatId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
    await page.locator(`[data-chat-id="${chatId}"]`).first().click();
    await page.locator(`.screen[data-chat-id="${chatId}"]`).waitFor();

    const record = page.getByRole('button', { name: 'Голосовое сообщение' });
    const box = await record.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    // Held past the threshold, the recorder shows its bar (one still fading out is inert).
    const bar = page.locator('.record-bar:not([inert])');
    await bar.waitFor();
    await page.mouse.up();
    await page.getByRole('button', { name: 'Отправить голосовое' }).waitFor();
    await bar.getByText('0:01').waitFor();
    await page.getByRole('button', { name: 'Отправить голосовое' }).click();

    const voiceTexts = async () =>
      (await demo.call('GET', `/chats/${chatId}/messages?limit=50`)).messages.map((m) => m.text).filter((t) => t.includes('"voice":true'));
    await waitUntil(async () => (await voiceTexts()).length > 0, 'the voice note on the server');
    const item = JSON.parse((await voiceTexts())[0].slice('[[attach]]'.length)).items[0];
    assert.match(item.name, /^voice-\d+\.(webm|ogg|m4a|aac)$/);
    const body = new Uint8Array(await (await fetch(new URL(item.url, server.url))).arrayBuffer());
    assert.ok(body.length > 0);
    // The pitch of the decoded note, from zero crossings in its sounding 20 ms windows: the fake microphone's tone.
    const hz = await page.evaluate(async (bytes) => {
      const audio = await new AudioContext().decodeAudioData(new Uint8Array(bytes).buffer);
      const samples = audio.getChannelData(0);
      const win = Math.round(audio.sampleRate / 50);
      let crossings = 0;
      let sounding = 0;
      for (let start = 0; start + win <= samples.length; start += win) {
        let energy = 0;
        for (let i = start; i < start + win; i += 1) energy += samples[i] * samples[i];
        if (Math.sqrt(energy / win) < 0.01) continue;
        sounding += win;
        for (let i = start + 1; i < start + win; i += 1) if (samples[i - 1] < 0 && samples[i] >= 0) crossings += 1;
      }
      return sounding === 0 ? 0 : crossings / (sounding / audio.sampleRate);
    }, [...body]);
    assert.ok(Math.abs(hz - TONE_HZ) < 60, `the note's pitch is ${hz} Hz`);

    // The sender's own note on its accent bubble, for a look at its bars and time.
    const own = page.locator('.bubble.own').getByRole('group', { name: 'Голосовое сообщение' }).last();
    // The recorder's file carries no length in its header; the player still shows it before playing.
    await waitUntil(async () => /^0:0[1-9]$/.test(await own.locator('.time').innerText()), 'the note\'s length before playing');
    await own.screenshot({ path: path.join(ARTEFACTS, 'voice-player-own-desktop.png') });

    // The desktop window records no circles: a tap leaves the button on voice notes.
    await page.getByRole('button', { name: 'Голосовое сообщение' }).click();
    // A tap switches the mode at once: two painted frames show it if it did.
    await twoFrames(page);
    assert.equal(await page.getByText('Режим: видеокружок').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Видеокружок' }).count(), 0);
  });
});
