import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLongPress, createTapGuard, isOversize, locationText, pickedMode } from './attachmentRules';

const f = (name: string, type: string) => ({ name, type });

describe('attachment sheet rules', () => {
  it('accepts exactly 50 MB and refuses one byte more', () => {
    expect(isOversize(52_428_800)).toBe(false);
    expect(isOversize(52_428_801)).toBe(true);
  });

  it.each([
    ['three photos on desktop', [f('a.jpg', 'image/jpeg'), f('b.png', ''), f('c.webp', 'image/webp')], true, 'album'],
    ['three photos on a phone', [f('a.jpg', 'image/jpeg'), f('b.jpg', 'image/jpeg'), f('c.jpg', 'image/jpeg')], false, 'select'],
    ['a photo and a PDF', [f('a.jpg', 'image/jpeg'), f('r.pdf', 'application/pdf')], true, 'editor'],
    ['one photo', [f('a.jpg', 'image/jpeg')], true, 'editor'],
  ])('%s open the %s', (_what, files, desktop, mode) => expect(pickedMode(files, desktop)).toBe(mode));

  it.each([
    [55.75, 37.6, '55.75,37.6'],
    [-33.8688197, 151.5, '-33.86882,151.5'],
    [0, -0.0000004, '0,0'],
  ])('writes the position %f, %f without padding zeros', (lat, lon, query) => {
    expect(locationText(lat, lon, 'https://maps.test/search')).toBe(`📍 Геопозиция\nhttps://maps.test/search?q=${query}`);
  });
});

describe('presses on gallery tiles', () => {
  afterEach(() => vi.useRealTimers());

  it('a second activation of the same tile within 280 ms is dropped, another tile is not', () => {
    let now = 1000;
    const guard = createTapGuard(280, () => now);
    expect(guard('a')).toBe(true);
    now += 279;
    expect(guard('a')).toBe(false);
    expect(guard('b')).toBe(true);
    now += 279;
    expect(guard('b')).toBe(false);
    now += 1;
    expect(guard('b')).toBe(true);
  });

  it('a press held 400 ms fires once and swallows the click that ends it; a shorter one never fires', () => {
    vi.useFakeTimers();
    const fired: string[] = [];
    const press = createLongPress(400, (key) => fired.push(key));
    press.start('t1');
    vi.advanceTimersByTime(399);
    press.stop();
    vi.advanceTimersByTime(10);
    expect(fired).toEqual([]);
    expect(press.takeFired('t1')).toBe(false);
    press.start('t1');
    vi.advanceTimersByTime(400);
    expect(fired).toEqual(['t1']);
    expect(press.takeFired('t2')).toBe(false);
    expect(press.takeFired('t1')).toBe(true);
    expect(press.takeFired('t1')).toBe(false);
  });
});
