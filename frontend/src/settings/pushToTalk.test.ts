// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { callSession, mergeCallPreferences, type ActiveCall } from '../calls';
import { installCallFacade } from '../core/calls';
import { appSettings } from '../core/settings';
import { installPushToTalk, onPushToTalkToggled } from './pushToTalk';

const mic: boolean[] = [];
let removeFacade: () => void = () => undefined;
let teardown: () => void = () => undefined;

const flush = () => new Promise((r) => setTimeout(r, 0));
const setPrefs = (pttEnabled: boolean, pttKey: string) =>
  appSettings.update((s) => ({ ...s, extra: mergeCallPreferences(s.extra, { pttEnabled, pttKey }) }));
const setCall = (id: string | null, state: ActiveCall['state'] = 'active') =>
  callSession.set(id === null ? null : ({ id, state, peer: { id: 'u2' }, kind: 'voice', muted: false } as unknown as ActiveCall));
const key = (type: 'keydown' | 'keyup', code: string, init: KeyboardEventInit = {}, target: EventTarget = window) =>
  target.dispatchEvent(new KeyboardEvent(type, { code, bubbles: true, cancelable: true, ...init }));

beforeEach(() => {
  mic.length = 0;
  removeFacade = installCallFacade({ setMicMuted: (muted) => (mic.push(muted), Promise.resolve()) });
});
afterEach(() => {
  teardown();
  removeFacade();
  setCall(null);
  setPrefs(false, '');
  document.body.innerHTML = '';
});

describe('push-to-talk in a browser', () => {
  beforeEach(() => {
    setPrefs(true, 'KeyV');
    teardown = installPushToTalk();
  });

  it('opens the microphone while the key is held during a call, once per press', () => {
    setCall('c1');
    expect(mic).toEqual([true]); // a new call in progress starts muted
    key('keydown', 'KeyV');
    key('keydown', 'KeyV', { repeat: true });
    key('keydown', 'KeyV');
    key('keyup', 'KeyV');
    key('keyup', 'KeyV');
    expect(mic).toEqual([true, false, true]);
  });

  it('does nothing without a call, without a key, or for another key', () => {
    key('keydown', 'KeyV');
    setCall('c1', 'outgoing');
    key('keydown', 'KeyV');
    setCall('c1', 'active');
    mic.length = 0;
    key('keydown', 'KeyB');
    setPrefs(true, '');
    key('keydown', 'KeyV');
    expect(mic).toEqual([]);
  });

  it('ignores the key typed into a text field, yet its release there closes a microphone opened elsewhere', () => {
    setCall('c1');
    mic.length = 0;
    const field = document.body.appendChild(document.createElement('textarea'));
    key('keydown', 'KeyV', {}, field);
    expect(mic).toEqual([]);
    key('keydown', 'KeyV');
    key('keyup', 'KeyV', {}, field);
    expect(mic).toEqual([false, true]);
  });

  it('closes the microphone when the window loses focus and when the call changes', () => {
    setCall('c1');
    key('keydown', 'KeyV');
    window.dispatchEvent(new Event('blur'));
    key('keydown', 'KeyV');
    setCall('c2');
    key('keyup', 'KeyV'); // the hold belonged to the call that ended
    expect(mic).toEqual([true, false, true, false, true]);
  });

  it('switching it on during a call mutes at once; switching it off leaves the microphone alone', () => {
    setPrefs(false, 'KeyV');
    setCall('c1');
    expect(mic).toEqual([]);
    setPrefs(true, 'KeyV');
    onPushToTalkToggled(true);
    setPrefs(false, 'KeyV');
    onPushToTalkToggled(false);
    expect(mic).toEqual([true]);
  });
});

describe('push-to-talk in the desktop window', () => {
  it('grabs the key only during a call and maps the shortcut states to press and release', async () => {
    const bridge = installFakeBridge();
    try {
      setPrefs(true, 'KeyQ');
      teardown = installPushToTalk();
      await flush();
      const grabs = () => bridge.commands().filter((c) => c.cmd.startsWith('plugin:global-shortcut'));
      expect(grabs()).toEqual([]);

      setCall('c1');
      await flush();
      expect(grabs()).toEqual([{ cmd: 'plugin:global-shortcut|register', args: { shortcut: 'KeyQ' } }]);
      key('keydown', 'KeyQ'); // page keys are not used in the window
      bridge.emit('global-shortcut://event', { shortcut: 'KeyQ', state: 'Pressed' });
      bridge.emit('global-shortcut://event', { shortcut: 'KeyQ', state: 'Released' });
      expect(mic).toEqual([true, false, true]);

      setPrefs(true, 'F5');
      await flush();
      setCall(null);
      await flush();
      expect(grabs().slice(1).map((c) => `${c.cmd.split('|')[1]} ${String(c.args.shortcut)}`)).toEqual([
        'unregister KeyQ',
        'register F5',
        'unregister F5',
      ]);
    } finally {
      bridge.uninstall();
    }
  });

  it('installs once', () => {
    teardown = installPushToTalk();
    const second = installPushToTalk();
    second();
    setPrefs(true, 'KeyV');
    setCall('c1');
    expect(mic).toEqual([true]);
  });
});

