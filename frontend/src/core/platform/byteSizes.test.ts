import { describe, expect, it } from 'vitest';
import { formatBytesUpToGb, formatBytesUpToMb } from './byteSizes';

describe('byte sizes', () => {
  it.each([
    [0, '0 B', '0 B'],
    [-3, '0 B', '0 B'],
    [Number.NaN, '0 B', '0 B'],
    [512, '512 B', '512 B'],
    [1536, '1.5 KB', '1.5 KB'],
    [12 * 1024 ** 2, '12.0 MB', '12.0 MB'],
    [3 * 1024 ** 3, '3072.0 MB', '3.0 GB'],
  ])('%s bytes read %s in progress and %s as a size', (n, progress, size) => {
    expect(formatBytesUpToMb(n)).toBe(progress);
    expect(formatBytesUpToGb(n)).toBe(size);
  });
});
