import { describe, expect, it } from 'vitest';
import { OVERSCAN_ROWS, rowWindow } from './windowRows';

describe('row window', () => {
  it.each([
    ['the top of a long list', 5000, 0, 0, { start: 0, end: 10 + OVERSCAN_ROWS, padTop: 0 }],
    ['the middle', 5000, 68_000, 0, { start: 1000 - OVERSCAN_ROWS, end: 1010 + OVERSCAN_ROWS }],
    ['the end', 5000, 5000 * 68, 0, { start: 5000 - OVERSCAN_ROWS, end: 5000, padBottom: 0 }],
    ['a list below other content', 5000, 300, 300, { start: 0, end: 10 + OVERSCAN_ROWS }],
    ['a short list', 3, 0, 0, { start: 0, end: 3, padTop: 0, padBottom: 0 }],
    ['an empty list', 0, 500, 0, { start: 0, end: 0, padBottom: 0 }],
  ])('%s', (_name, count, scrollTop, offset, expected) => {
    expect(rowWindow(count, 68, scrollTop, 680, offset)).toMatchObject(expected);
  });

  it('keeps the whole height as padding plus drawn rows', () => {
    const w = rowWindow(5000, 68, 123_456, 680);
    expect(w.padTop + (w.end - w.start) * 68 + w.padBottom).toBe(5000 * 68);
  });
});
