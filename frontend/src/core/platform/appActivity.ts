// Whether the user has the app in front of them: the page visible and focused, or what a host reports of its
// window (the Android host's foreground, the desktop window's focus and state) once it has reported.
import { readable, type Readable } from 'svelte/store';
import { isAndroid } from './platform';

let nativeForeground: boolean | null = null;
let hostWindowActive: boolean | null = null;
const watchers = new Set<() => void>();

const hasDocument = () => typeof document !== 'undefined';

export function isAppActive(): boolean {
  if (isAndroid() && nativeForeground !== null) return nativeForeground;
  // The desktop window behind another, unfocused or minimised: the page may still believe it has the focus.
  if (hostWindowActive === false) return false;
  if (!hasDocument()) return true;
  if (document.visibilityState === 'hidden') return false;
  return typeof document.hasFocus === 'function' ? document.hasFocus() : true;
}

const notify = () => watchers.forEach((watch) => watch());

/** The Android host's foreground and background events. */
export function noteNativeForeground(foreground: boolean): void {
  nativeForeground = foreground;
  notify();
}

/** The desktop host's report on its window: focused and shown, or not. */
export function noteHostWindowActive(active: boolean): void {
  hostWindowActive = active;
  notify();
}

const PAGE_EVENTS = ['focus', 'blur', 'pageshow', 'pagehide'] as const;

/** `isAppActive` as a store, following the page's focus and visibility and the hosts' reports. */
export const appActive: Readable<boolean> = readable(true, (set) => {
  const update = () => set(isAppActive());
  update();
  watchers.add(update);
  if (typeof window === 'undefined') return () => watchers.delete(update);
  for (const name of PAGE_EVENTS) window.addEventListener(name, update);
  document.addEventListener('visibilitychange', update);
  return () => {
    watchers.delete(update);
    for (const name of PAGE_EVENTS) window.removeEventListener(name, update);
    document.removeEventListener('visibilitychange', update);
  };
});
