import { afterEach, describe, expect, it, vi } from 'vitest';
import { avatarColorForKey, avatarColorForUser, avatarStyleForName } from './avatarColors';
import { hexToHsv, hsvToHex, normalizeHexColor } from './colorMath';
import { createBadgeDelay } from './connectionBadge';
import { eraseDigit, pasteDigits, pressDigit, type PinState } from './pinPad';
import { tickState } from './sendStatus';
import { sheetForm } from './sheetMotion';
import { clampWheelIndex, wheelIndexAt } from './wheel';

const empty: PinState = { digits: '', error: '' };

describe('pin pad input', () => {
  it('completes on the last place and ignores digits past it', () => {
    let state = empty;
    const completions: string[] = [];
    for (const d of ['1', '2', 'x', '3', '4', '5']) {
      const step = pressDigit(state, d, 4);
      state = step.state;
      if (step.complete) completions.push(step.complete);
    }
    expect(completions).toEqual(['1234']);
    expect(state.digits).toBe('1234');
    expect(eraseDigit(state).digits).toBe('123');
    expect(eraseDigit(empty)).toBe(empty);
  });

  it('clears the error when a digit is typed', () => {
    expect(pressDigit({ digits: '', error: 'Неверный код' }, '7', 6).state).toEqual({ digits: '7', error: '' });
  });

  it.each([
    ['12-34 56', '1234', '1234', ''],
    ['12', '12', undefined, ''],
    ['abc', '9', undefined, 'В буфере нет цифр'],
  ])('pastes %j', (text, digits, complete, error) => {
    const step = pasteDigits({ digits: '9', error: '' }, text, 4);
    expect([step.state.digits, step.complete, step.state.error]).toEqual([digits, complete, error]);
  });
});

describe('wheel picker index', () => {
  it.each([
    [5, 0, 0],
    [-3, 24, 0],
    [23, 24, 23],
    [99, 24, 23],
    [Number.NaN, 24, 0],
  ])('clamps %d among %d rows to %d', (index, count, want) => {
    expect(clampWheelIndex(index, count)).toBe(want);
  });

  it('reads the row in view from the scroll offset', () => {
    expect([wheelIndexAt(0, 24), wheelIndexAt(59, 24), wheelIndexAt(61, 24), wheelIndexAt(5000, 24)]).toEqual([0, 1, 2, 23]);
  });
});

describe('colour conversions', () => {
  it.each([
    ['#AbC', '#aabbcc'],
    ['  #12ABef ', '#12abef'],
    ['', '#ffffff'],
    ['red', '#ffffff'],
    [42, '#ffffff'],
  ])('normalises %j to %s', (input, want) => {
    expect(normalizeHexColor(input)).toBe(want);
  });

  it('reads white with hue 0 and an invalid colour as white', () => {
    expect(hexToHsv('#FFF')).toEqual({ h: 0, s: 0, v: 100 });
    expect(hexToHsv('nope')).toEqual({ h: 0, s: 0, v: 100 });
  });

  it('draws hue 360 as the red of hue 0 and clamps saturation and value', () => {
    expect(hsvToHex({ h: 360, s: 100, v: 100 })).toBe('#ff0000');
    expect(hsvToHex({ h: -120, s: 150, v: 100 })).toBe('#0000ff');
    expect(hsvToHex({ h: 200, s: 50, v: 0 })).toBe('#000000');
  });

  it('round-trips colours of every hue sector', () => {
    for (const color of ['#ff8000', '#80ff00', '#00ff80', '#0080ff', '#8000ff', '#ff0080', '#3b82f6', '#123456']) {
      expect(hsvToHex(hexToHsv(color))).toBe(color);
    }
  });
});

describe('avatar colours', () => {
  it('hashes keys as signed FNV-1a', () => {
    expect(avatarColorForKey('chat').bg).toBe('#9B7EDE');
    expect(avatarColorForKey('abc').bg).toBe('#E8945E');
    expect(avatarColorForKey('  ').bg).toBe('#5B8DEF');
    expect(avatarStyleForName('  мир ')).toBe(avatarStyleForName('мир'));
  });

  it('takes a six-digit profile override as stored and ignores other forms', () => {
    expect(avatarColorForUser({ id: 'u1', profile_extra: { avatar_color: '#12abEF' } })).toEqual({ bg: '#12abEF', fg: '#FFFFFF' });
    expect(avatarColorForUser({ id: 'chat', profile_extra: { avatar_color: '#abc' } }).bg).toBe('#9B7EDE');
  });
});

describe('send status marks', () => {
  it.each([
    [true, 'sending', 'sending'],
    [false, 'failed', 'failed'],
    [true, undefined, 'double'],
    [false, 'delivered', 'double'],
    [false, 'sent', 'single'],
  ] as const)('read %s, status %s: %s', (read, status, want) => {
    expect(tickState(read, status)).toBe(want);
  });
});

describe('connection badge delay', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function badge() {
    vi.useFakeTimers();
    const seen: boolean[] = [];
    const delay = createBadgeDelay((v) => seen.push(v));
    return { delay, seen };
  }

  it('never shows for a drop shorter than 700 ms', () => {
    const { delay, seen } = badge();
    delay.update('offline');
    vi.advanceTimersByTime(500);
    delay.update('online');
    vi.advanceTimersByTime(2000);
    expect(seen).toEqual([]);
  });

  it('shows after 700 ms and hides at once when back online', () => {
    const { delay, seen } = badge();
    delay.update('offline');
    vi.advanceTimersByTime(699);
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(seen).toEqual([true]);
    delay.update('online');
    expect(seen).toEqual([true, false]);
  });

  it('keeps the pending delay and the shown badge across offline and syncing', () => {
    const { delay, seen } = badge();
    delay.update('syncing');
    vi.advanceTimersByTime(400);
    delay.update('offline');
    vi.advanceTimersByTime(300);
    expect(seen).toEqual([true]);
    delay.update('syncing');
    vi.advanceTimersByTime(5000);
    expect(seen).toEqual([true]);
  });

  it('stops its timer', () => {
    const { delay, seen } = badge();
    delay.update('offline');
    delay.stop();
    vi.advanceTimersByTime(1000);
    expect(seen).toEqual([]);
  });
});

describe('sheet forms', () => {
  const none = { side: false, profile: false, dockRight: false, smooth: false };
  it.each([
    [{}, 'centred'],
    [{ smooth: true }, 'centred'],
    [{ dockRight: true }, 'bottom'],
    [{ profile: true }, 'bottom'],
    [{ profile: true, dockRight: true }, 'dock'],
    [{ side: true, smooth: true }, 'side'],
    [{ profile: true, smooth: true }, 'smooth'],
  ])('%o is the %s form', (flags, want) => {
    expect(sheetForm({ ...none, ...flags })).toBe(want);
  });
});
