import { afterEach, describe, expect, it, vi } from 'vitest';
import { chosenTime, hitItem, isScheduleValid, presetOf } from './schedule';

describe('send-later hit test', () => {
  const items = [0, 1, 2, 3, 4].map((i) => ({ left: 100, right: 160, top: 100 + i * 40, bottom: 136 + i * 40 }));
  it.each([
    [130, 110, 0],
    [86, 110, 0],
    [85, 110, null],
    [130, 150, 1],
    [130, 300, null],
    [130, 270, null],
  ])('(%i, %i) hits %s', (x, y, expected) => expect(hitItem(x, y, items, 276)).toBe(expected));
  it('without an anchor every point is tried', () => expect(hitItem(130, 290, items, 0)).toBe(4));
});

describe('schedule sheet', () => {
  afterEach(() => vi.unstubAllEnvs());

  it('at 23:30 the sheet presets tomorrow at 00:30', () => {
    expect(presetOf(new Date(2026, 5, 10, 23, 30, 15))).toEqual({ day: 1, hour: 0, minute: 30 });
  });

  it('a time less than a minute ahead is refused; an hour already past today too', () => {
    const now = new Date(2026, 5, 10, 14, 0, 30);
    expect(isScheduleValid(chosenTime(now, 0, 14, 1), now)).toBe(false);
    expect(isScheduleValid(chosenTime(now, 0, 14, 2), now)).toBe(true);
    expect(isScheduleValid(chosenTime(now, 0, 9, 0), now)).toBe(false);
  });

  it('counts calendar days across a clock change', () => {
    vi.stubEnv('TZ', 'Europe/Berlin');
    // The night of 29 March 2026 loses an hour in Berlin.
    const now = new Date(2026, 2, 28, 23, 30);
    expect(presetOf(now)).toEqual({ day: 1, hour: 0, minute: 30 });
    const chosen = chosenTime(now, 1, 9, 0);
    expect([chosen.getDate(), chosen.getHours(), chosen.getMinutes()]).toEqual([29, 9, 0]);
    expect(isScheduleValid(chosenTime(now, 0, 23, 31), now)).toBe(true);
  });
});
