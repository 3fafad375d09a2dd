// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appActive, isAppActive, noteHostWindowActive } from './appActivity';

afterEach(() => {
  noteHostWindowActive(true);
  vi.restoreAllMocks();
});

describe('whether the app is in front of the user', () => {
  it.each([
    ['a visible, focused page', 'visible', true, true, true],
    ['an unfocused page', 'visible', false, true, false],
    ['a hidden tab', 'hidden', true, true, false],
    ['a window the host reports away, though the page believes it has the focus', 'visible', true, false, false],
  ] as const)('%s', (_name, visibility, focused, hostActive, want) => {
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(visibility);
    vi.spyOn(document, 'hasFocus').mockReturnValue(focused);
    noteHostWindowActive(hostActive);
    expect(isAppActive()).toBe(want);
  });

  it('as a store, follows focus, blur and the host reports', () => {
    const focus = vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    const seen: boolean[] = [];
    const stop = appActive.subscribe((v) => seen.push(v));
    focus.mockReturnValue(false);
    window.dispatchEvent(new Event('blur'));
    focus.mockReturnValue(true);
    window.dispatchEvent(new Event('focus'));
    noteHostWindowActive(false);
    noteHostWindowActive(true);
    stop();
    expect(seen).toEqual([true, false, true, false, true]);
    expect(get(appActive)).toBe(true);
  });
});
