import { describe, expect, it } from 'vitest';
import { pollPercent, readPoll, remainingText, toggleChoice, votesWord } from './polls';

describe('poll card values', () => {
  it('rounds each share on its own', () => {
    expect([1, 1, 1].map((v) => pollPercent(v, 3))).toEqual([33, 33, 33]);
    expect(pollPercent(1, 2)).toBe(50);
    expect(pollPercent(1, 8)).toBe(13);
    expect(pollPercent(0, 0)).toBe(0);
  });

  it.each([
    [0, 'голосов'],
    [1, 'голос'],
    [3, 'голоса'],
    [5, 'голосов'],
    [21, 'голос'],
  ])('%i voters read "%s"', (n, word) => expect(votesWord(n)).toBe(word));

  const now = Date.parse('2026-03-01T12:00:00Z');
  const after = (ms: number) => new Date(now + ms).toISOString();
  it.each([
    [after(59_000), false, 'Осталось 1 мин'],
    [after(61 * 60_000), false, 'Осталось 2 ч'],
    [after((47 * 60 + 30) * 60_000), false, 'Осталось 2 д'],
    [after(-1000), false, 'Опрос завершён'],
    [after(3_600_000), true, 'Опрос завершён'],
    ['', true, ''],
    ['not a date', false, ''],
  ])('ends %s (closed %s): "%s"', (endsAt, closed, text) => expect(remainingText(endsAt, closed, now)).toBe(text));

  it('reads bad records without failing and keeps the multiple-choice limit', () => {
    expect(readPoll(null)).toMatchObject({ options: [], limit: 1, total: 0 });
    const poll = readPoll({ options: [{ id: 'a', votes: -3 }, 'x', { id: 'b', votes: 2 }], max_votes_per_user: 2 });
    expect(poll.options.map((o) => [o.id, o.votes])).toEqual([['a', 0], ['b', 2]]);
    expect(poll).toMatchObject({ total: 2, multiple: true });
    expect(toggleChoice(['a', 'b'], 'c', 2)).toEqual(['a', 'b']);
    expect(toggleChoice(['a', 'b'], 'a', 2)).toEqual(['b']);
  });
});
