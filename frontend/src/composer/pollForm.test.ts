import { describe, expect, it } from 'vitest';
import { duplicatePositions, isPollValid, pollRequest, type PollDraft } from './pollForm';

const draft = (over: Partial<PollDraft>): PollDraft => ({ question: 'Идём?', options: ['', ''], multiple: false, durationSeconds: 0, ...over });

describe('poll creator rules', () => {
  it('"Да" and a padded "да" are the same answer and block creation', () => {
    const d = draft({ options: ['Да', '  да ', 'Нет'] });
    expect([...duplicatePositions(d.options)]).toEqual([0, 1]);
    expect(isPollValid(d)).toBe(false);
    expect(duplicatePositions(['', '', 'a'])).toEqual(new Set());
  });

  it('blank rows are left out; two filled answers and a question are enough', () => {
    expect(isPollValid(draft({ options: ['Да', '', 'Нет', ' '] }))).toBe(true);
    expect(isPollValid(draft({ question: '  ', options: ['Да', 'Нет'] }))).toBe(false);
    expect(isPollValid(draft({ options: ['Да', ''] }))).toBe(false);
    expect(pollRequest(draft({ question: ' Q ', options: [' a ', '', 'b', 'c'], multiple: true, durationSeconds: 3600 }))).toEqual({
      question: 'Q',
      options: ['a', 'b', 'c'],
      maxVotesPerUser: 3,
      durationSeconds: 3600,
    });
    expect(pollRequest(draft({ options: ['a', 'b'] })).maxVotesPerUser).toBe(1);
  });
});
