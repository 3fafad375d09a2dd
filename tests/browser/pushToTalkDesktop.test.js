// Push-to-talk in the real desktop executable under Xvfb: during a mock call a held key opens the
// microphone and its release closes it, with the key grabbed system-wide only while the call lasts;
// outside the call another X client (xev) receives the key as usual.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { appPage, approveQrSignIn, DESKTOP_EXE, frame, settledShot, startDesktop, waitUntil } from './harness.js';

const haveTools = existsSync(DESKTOP_EXE) && ['/usr/bin/Xvfb', '/usr/bin/xdotool', '/usr/bin/xev'].every(existsSync);

describe('push-to-talk in the desktop executable', { skip: haveTools ? false : `no ${DESKTOP_EXE}, Xvfb, xdotool or xev` }, () => {
  let desktop;
  let probe;
  let probeOutput = '';

  before(async () => {
    desktop = await startDesktop({ seed: 'demo' });
  });
  after(async () => {
    probe?.kill('SIGTERM');
    await desktop?.stop();
  });

  const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: desktop.x.display }, encoding: 'utf8' });
  // The probe window takes the keyboard focus, so a key that is not grabbed lands there.
  const focusProbe = () => xdotool('search', '--sync', '--name', '^ptt-probe$', 'windowfocus', '--sync');
  const probePresses = () => (probeOutput.match(/KeyPress event[^]*?keysym 0x71, q\)/g) ?? []).length;

  it('a held key opens the mock call microphone only while held; the key is grabbed only during the call', async () => {
    const page = await appPage(desktop.browser);
    await approveQrSignIn(desktop.server, page, 'demo');
    await frame(page).getByRole('button', { name: 'Настройки' }).click();
    const nav = page.getByRole('complementary', { name: 'Разделы настроек' });

    await nav.getByRole('button', { name: 'Звонки' }).click();
    const ptt = page.getByRole('switch', { name: 'Режим рации (PTT)' });
    if ((await ptt.getAttribute('aria-checked')) !== 'true') await ptt.click();
    await page.getByRole('button', { name: /^(Назначить|Изменить)$/ }).click();
    await page.getByText('Нажмите любую клавишу…').waitFor();
    await page.keyboard.press('q');
    await page.getByText('Q', { exact: true }).waitFor();

    const registered = () => page.evaluate(() => window.__KORVALLIN_IPC__.invoke('plugin:global-shortcut|is_registered', { shortcut: 'KeyQ' }));
    probe = spawn('xev', ['-name', 'ptt-probe', '-event', 'keyboard'], { env: { ...process.env, DISPLAY: desktop.x.display } });
    probe.stdout.on('data', (chunk) => (probeOutput += chunk));
    focusProbe();
    const probeGetsKey = async (what) => {
      const before = probePresses();
      await waitUntil(() => {
        xdotool('key', 'q');
        return probePresses() > before;
      }, what);
    };
    assert.equal(await registered(), false, 'no call: the key is not grabbed');
    await probeGetsKey('another client receives the key before the call');

    // Developer mode through the version chip, then a mock call from the developer page.
    // Seven taps with no gap over 2.5 s: a slow click on a busy machine restarts the count, so tap until it opens.
    const version = nav.getByRole('button', { name: /Версия/ });
    const developers = nav.getByRole('button', { name: 'Для разработчиков' });
    await waitUntil(async () => {
      await version.click();
      return developers.isVisible();
    }, 'developer mode unlocked');
    await developers.click();
    await page.getByRole('button', { name: /Тест UI звонка/ }).click();
    // The desktop window docks the call over the chats pane.
    await frame(page).getByRole('button', { name: 'Чаты' }).click();
    const mic = page.getByRole('button', { name: 'Microphone' });
    await mic.waitFor();
    await waitUntil(async () => (await mic.getAttribute('aria-pressed')) === 'true', 'the call starts muted');
    await waitUntil(registered, 'the key is grabbed during the call');

    focusProbe();
    const pressesBefore = probePresses();
    xdotool('keydown', 'q');
    await waitUntil(async () => (await mic.getAttribute('aria-pressed')) === 'false', 'the held key opens the microphone');
    await settledShot(page, 'push-to-talk-desktop-held');
    xdotool('keyup', 'q');
    await waitUntil(async () => (await mic.getAttribute('aria-pressed')) === 'true', 'the released key closes the microphone');
    assert.equal(probePresses(), pressesBefore, 'the grabbed key never reached the other client');

    await page.getByRole('button', { name: 'End call' }).click();
    await mic.waitFor({ state: 'detached' });
    await waitUntil(async () => !(await registered()), 'the key is let go when the call ends');
    focusProbe();
    await probeGetsKey('another client receives the key after the call');
  });
});
