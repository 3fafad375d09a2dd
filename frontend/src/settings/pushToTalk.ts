// Push-to-talk: while a call is in progress the microphone is open only while the chosen key is held.
// In the desktop window the key is a global shortcut of the shell, so it works without focus, and it
// is grabbed only during a call: a system-wide grab of a key such as Space would stop the user typing
// it in every other program. In a browser it is a key press inside the page.
import { get } from 'svelte/store';
import { callSession, readCallPreferences, type CallPreferences } from '../calls';
import { calls } from '../core/calls';
import { appKind, hostCommand, listenHostEvent } from '../core/platform';
import { appSettings } from '../core/settings';

const IN_PROGRESS = new Set(['active', 'connecting', 'accepting']);
const SHORTCUT_EVENT = 'global-shortcut://event';

interface State {
  held: boolean;
  lastCallId: string;
  registeredKey: string;
}

let state: State | null = null;
let resync: (() => void) | null = null;

const preferences = (): CallPreferences => readCallPreferences(get(appSettings).extra);
const callInProgress = (): boolean => {
  const call = get(callSession);
  return call !== null && IN_PROGRESS.has(call.state);
};
const armed = (p: CallPreferences): boolean => p.pttEnabled && p.pttKey !== '';
const setMicMuted = (muted: boolean): void => void calls().setMicMuted(muted).catch(() => undefined);

function press(): void {
  if (!state || state.held || !armed(preferences()) || !callInProgress()) return;
  state.held = true;
  setMicMuted(false);
}

function release(): void {
  if (!state?.held) return;
  state.held = false;
  if (preferences().pttEnabled && callInProgress()) setMicMuted(true);
}

function onCallChange(): void {
  if (!state) return;
  const call = get(callSession);
  if (!call) {
    state.held = false;
    state.lastCallId = '';
    return;
  }
  if (call.id === state.lastCallId) return;
  state.held = false;
  state.lastCallId = call.id;
  if (callInProgress() && preferences().pttEnabled) setMicMuted(true);
}

/** The switch changed on the settings page: turning it on during a call closes the microphone at once. */
export function onPushToTalkToggled(enabled: boolean): void {
  if (state && enabled && callInProgress()) {
    state.held = false;
    setMicMuted(true);
  }
  resync?.();
}

function ignoredTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  return target.closest('[data-ptt-ignore]') !== null;
}

function installPageKeys(): () => void {
  const down = (event: KeyboardEvent) => {
    if (event.repeat) return;
    const p = preferences();
    if (!armed(p) || !callInProgress() || ignoredTarget(event.target) || event.code !== p.pttKey) return;
    event.preventDefault();
    press();
  };
  const up = (event: KeyboardEvent) => {
    const p = preferences();
    if (armed(p) && event.code === p.pttKey) release();
  };
  window.addEventListener('keydown', down, true);
  window.addEventListener('keyup', up, true);
  window.addEventListener('blur', release);
  return () => {
    window.removeEventListener('keydown', down, true);
    window.removeEventListener('keyup', up, true);
    window.removeEventListener('blur', release);
  };
}

function installShortcut(): () => void {
  let syncing = Promise.resolve();
  // One change at a time, so a quick on-off-on never leaves two keys grabbed.
  const sync = () => {
    syncing = syncing.then(async () => {
      if (!state) return;
      const p = preferences();
      const wanted = armed(p) && callInProgress() ? p.pttKey : '';
      if (state.registeredKey && state.registeredKey !== wanted) {
        await hostCommand('plugin:global-shortcut|unregister', { shortcut: state.registeredKey }).catch(() => undefined);
        state.registeredKey = '';
      }
      if (wanted && state.registeredKey !== wanted) {
        try {
          await hostCommand('plugin:global-shortcut|register', { shortcut: wanted });
          if (state) state.registeredKey = wanted;
        } catch {
          // Unknown to the shell or taken by another program: the key stays a plain key.
        }
      }
    });
  };
  resync = sync;
  let unlisten: (() => void) | null = null;
  let removed = false;
  void listenHostEvent(SHORTCUT_EVENT, (raw) => {
    const event = raw as { shortcut?: unknown; state?: unknown } | null;
    if (!state || event?.shortcut !== state.registeredKey) return;
    if (event.state === 'Pressed') press();
    else if (event.state === 'Released') release();
  }).then((stop) => {
    if (removed) stop();
    else unlisten = stop;
  });
  const stopSettings = appSettings.subscribe(sync);
  const stopCalls = callSession.subscribe(sync);
  return () => {
    removed = true;
    unlisten?.();
    stopSettings();
    stopCalls();
    resync = null;
    const key = state?.registeredKey;
    if (key) void hostCommand('plugin:global-shortcut|unregister', { shortcut: key }).catch(() => undefined);
  };
}

/** Installed once by the application root; the answer takes it out again. */
export function installPushToTalk(): () => void {
  if (state) return () => undefined;
  state = { held: false, lastCallId: '', registeredKey: '' };
  const stopWatchingCalls = callSession.subscribe(onCallChange);
  const stopInput = appKind() === 'desktop' ? installShortcut() : installPageKeys();
  return () => {
    stopInput();
    stopWatchingCalls();
    state = null;
  };
}
