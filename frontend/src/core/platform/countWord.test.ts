import { describe, expect, it } from 'vitest';
import { countWord, membersText } from './countWord';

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

  it.each([
    [1, false, '1 участник'],
    [3, false, '3 участника'],
    [12, false, '12 участников'],
    [21, true, '21 подписчик'],
    [2, true, '2 подписчика'],
    [0, true, '0 подписчиков'],
  ])('%i members of a channel (%s) read "%s"', (n, channel, text) => expect(membersText(n, channel)).toBe(text));
});
