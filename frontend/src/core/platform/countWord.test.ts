import { describe, expect, it } from 'vitest';
import { countWord } from './countWord';

describe('countWord', () => {
  it.each([
    [0, 'чатов'],
    [1, 'чат'],
    [2, 'чата'],
    [4, 'чата'],
    [5, 'чатов'],
    [11, 'чатов'],
    [12, 'чатов'],
    [21, 'чат'],
    [22, 'чата'],
    [111, 'чатов'],
    [101, 'чат'],
  ])('%i reads "%s"', (n, word) => expect(countWord(n, 'чат', 'чата', 'чатов')).toBe(word));
});
