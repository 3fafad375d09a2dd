// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { readProfileTheme, writeProfileTheme } from '../core/settings';
import { builtTheme, clampOpacity, hintShownToday, localDay, lookFromTheme, markHintShown, slotColor, usernameProblem } from './profileEditor';

it.each([
  ['', 'Username не может быть пустым'],
  [' ab ', 'Username должен быть от 3 до 32 символов'],
  ['a'.repeat(33), 'Username должен быть от 3 до 32 символов'],
  ['a-b', 'Username может содержать только буквы, цифры, _ и .'],
  ['вера', 'Username может содержать только буквы, цифры, _ и .'],
  ['a'.repeat(32), null],
  [' vera.k_2 ', null],
])('username %j: %s', (typed, problem) => expect(usernameProblem(typed)).toBe(problem));

describe('the look the editor edits', () => {
  const user = (theme: Record<string, unknown>) => ({ id: 'u1', profile_extra: { profile_theme: theme } });

  it('opens without a gradient off, with its two colours ready', () => {
    const look = lookFromTheme(readProfileTheme({}));
    expect([look.gradientOn, look.gradientFrom, look.gradientTo, look.nameColor, look.nameFont]).toEqual([false, '#c4b5fd', '#fda4af', '#ffffff', 'default']);
  });

  it('saves a gradient switched off as none, a flow switched off as the two colours only', () => {
    const stored = user({ nameGradient: { from: '#111111', to: '#222222', animated: true, flowMode: 'forward', flowSpeed: 5 } });
    const look = lookFromTheme(readProfileTheme(stored.profile_extra));
    expect(builtTheme(look, stored).nameGradient).toEqual({ from: '#111111', to: '#222222', animated: true, flowMode: 'forward', flowSpeed: 5 });
    const flowOff = writeProfileTheme(stored.profile_extra, builtTheme({ ...look, animated: false }, stored));
    expect(readProfileTheme(flowOff).nameGradient).toEqual({ from: '#111111', to: '#222222' });
    const off = writeProfileTheme(stored.profile_extra, builtTheme({ ...look, gradientOn: false }, stored));
    expect(readProfileTheme(off).nameGradient).toBeUndefined();
  });

  it('keeps birthday and city as stored at saving, and never saves a local preview address', () => {
    const look = lookFromTheme(readProfileTheme({}));
    const now = user({ city: 'Казань', birthday: { day: 3, month: 4 } });
    const theme = builtTheme({ ...look, background: 'blob:http://x/1' }, now);
    expect([theme.city, theme.birthday?.day, theme.backgroundImageUrl]).toEqual(['Казань', 3, undefined]);
    expect(builtTheme({ ...look, background: ' uploads/bg.jpg ' }, now).backgroundImageUrl).toBe('/uploads/bg.jpg');
  });

  it('colours a button slot on its own and keeps its opacity within 15..100', () => {
    const look = { ...lookFromTheme(readProfileTheme({})), buttonColors: { call: '#ef4444' } };
    expect([slotColor(look, 'call'), slotColor(look, 'chat'), slotColor(look, 'background')]).toEqual(['#ef4444', '#d9468f', '#d9468f']);
    expect([clampOpacity(3), clampOpacity(140), clampOpacity(Number.NaN)]).toEqual([15, 100, 100]);
  });
});

describe('the button hint', () => {
  beforeEach(() => localStorage.clear());

  it('shows once a local day', () => {
    const day = new Date(2026, 0, 5, 23, 59);
    expect(localDay(day)).toBe('2026-01-05');
    expect(hintShownToday(day)).toBe(false);
    markHintShown(day);
    expect(hintShownToday(new Date(2026, 0, 5, 8))).toBe(true);
    expect(hintShownToday(new Date(2026, 0, 6, 0, 1))).toBe(false);
  });
});
