// The desktop executable calls a user of the web app and shares a window through the host's capture:
// A (the desktop window under a 1920x1080 Xvfb, fake devices) calls B (the web app), B accepts, A picks a
// window the test opened by its title in the share picker, B receives video of that window's size and
// colour, and once A hangs up no capture frame reaches A's page any more.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { DESKTOP_EXE, settledShot, unexpected, waitUntil } from './harness.js';
import { paintTheme } from './chatSession.js';
import { TEST_WINDOW_EXE, countHostFrames, desktopCaller, dock, inboundVideo, ringAndAccept, startCallStack, testWindows, webCallee } from './desktopCallSession.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync(TEST_WINDOW_EXE) && existsSync('/usr/bin/Xvfb');
const SHARED = { width: 800, height: 500, colour: '2060c0', title: 'Смета на ремонт — заметки' };
const OTHER = { width: 640, height: 420, x: 1260, y: 600, colour: 'd08020', title: 'Почта — входящие' };
const VANISHING = { width: 500, height: 300, x: 1400, y: 0, colour: '30a050', title: 'Черновик письма' };

let s;
before(async () => {
  if (haveDesktop) s = await startCallStack();
});
after(() => s?.stop());

/** The colour at the middle of B's largest decoded video. */
const receivedColour = (page) =>
  page.evaluate(() => {
    const video = [...document.querySelectorAll('video')].sort((x, y) => y.videoWidth - x.videoWidth)[0];
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0);
    return [...context.getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data.slice(0, 3)];
  });

const picker = (page) => page.getByRole('dialog', { name: 'Демонстрация экрана' });

/** Opens the picker from A's dock and chooses the window card with that title; answers the card. */
async function chooseWindow(a, title) {
  await dock(a.page).getByRole('button', { name: 'Screen share' }).click();
  const card = picker(a.page).getByRole('button', { name: title });
  await card.click();
  assert.equal(await card.getAttribute('aria-pressed'), 'true');
  return card;
}

test('the desktop window shares a window by its title into a call with the web app', { skip: haveDesktop ? false : `no ${DESKTOP_EXE}, x_test_window or Xvfb` }, async () => {
  const a = await desktopCaller(s);
  const b = await webCallee(s);
  const desk = testWindows(s.x.display);
  try {
    const windows = [];
    for (const spec of [OTHER, VANISHING, SHARED]) windows.push(await desk.open(spec));
    // The host grants its page the devices along with the local network that reaches the conference.
    const states = await a.page.evaluate(() =>
      Promise.all(['microphone', 'camera'].map(async (name) => (await navigator.permissions.query({ name })).state)),
    );
    assert.deepEqual(states, ['granted', 'granted']);
    await ringAndAccept(a, b);

    // A window closed after it was chosen: the share fails with the overlay's text, the picker stays usable,
    // and on the next opening the window is no longer offered.
    await chooseWindow(a, VANISHING.title);
    await windows[1].close();
    await picker(a.page).getByRole('button', { name: 'Поделиться' }).click();
    await a.page.getByText('Не удалось захватить экран. Попробуйте 720p/30 FPS или перезапустите приложение.').waitFor({ timeout: 20_000 });
    await picker(a.page).getByRole('button', { name: 'Поделиться' }).waitFor();
    assert.equal(await picker(a.page).getByRole('button', { name: 'Поделиться' }).isEnabled(), true);
    await picker(a.page).getByRole('button', { name: 'Отмена' }).click();
    await picker(a.page).waitFor({ state: 'detached' });

    const card = await chooseWindow(a, SHARED.title);
    assert.equal(await picker(a.page).getByRole('button', { name: VANISHING.title }).count(), 0);
    assert.equal(await picker(a.page).locator('img').count(), 2);
    assert.equal(await card.getByText('TestWindow').count(), 1);
    for (const theme of ['light', 'dark']) {
      await paintTheme(a.page, theme);
      await settledShot(a.page, `desktop-call-picker-${theme}`);
    }
    await countHostFrames(a.page);
    await picker(a.page).getByRole('button', { name: 'Поделиться' }).click();
    await picker(a.page).waitFor({ state: 'detached', timeout: 15_000 });

    await dock(b.page).getByRole('button', { name: 'Демонстрация Анна Настольная' }).waitFor({ timeout: 20_000 });
    await b.page.waitForFunction(
      ({ width, height }) => [...document.querySelectorAll('video')].some((v) => v.videoWidth === width && v.videoHeight === height),
      SHARED,
      { timeout: 20_000 },
    );
    // The receiver's statistics are sampled, so they can name the frame size after the element does.
    let video;
    await waitUntil(async () => (video = await inboundVideo(b.page)).width > 0, 'the received video in the statistics');
    assert.deepEqual([video.width, video.height], [SHARED.width, SHARED.height]);
    const expected = [0x20, 0x60, 0xc0];
    const colour = await receivedColour(b.page);
    assert.ok(colour.every((c, i) => Math.abs(c - expected[i]) <= 16), `B sees ${colour}, not the window's ${expected}`);
    assert.ok((await a.page.evaluate(() => window.__hostFrames)) > 0);
    for (const theme of ['light', 'dark']) {
      await paintTheme(b.page, theme);
      await settledShot(b.page, `desktop-call-shared-window-${theme}`);
    }

    await dock(a.page).getByRole('button', { name: 'End call' }).click();
    for (const side of [a, b]) await dock(side.page).waitFor({ state: 'detached', timeout: 15_000 });
    // A frame already on its way may land just after the end; none may follow it.
    await a.page.waitForTimeout(300);
    await countHostFrames(a.page);
    await a.page.waitForTimeout(1000);
    assert.equal(await a.page.evaluate(() => window.__hostFrames), 0, 'the host still captures after the call');
    assert.deepEqual(unexpected(a.errors, []), []);
    assert.deepEqual(unexpected(b.errors, []), []);
  } finally {
    await desk.stop();
    await b.context.close();
  }
});
