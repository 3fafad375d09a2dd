import { describe, expect, it } from 'vitest';
import { remoteDraftToTake, type DraftBindingState } from './draftBinding';

const base: DraftBindingState = { focused: false, draftHold: false, textChat: 'c1', chatId: 'c1', text: 'старое' };

describe('remote drafts', () => {
  it.each<[string, Partial<DraftBindingState>, Record<string, string>, string | null]>([
    ['taken while unfocused', {}, { c1: 'с телефона' }, 'с телефона'],
    ['not while the field is focused', { focused: true }, { c1: 'с телефона' }, null],
    ['not after a send took the text', { draftHold: true }, { c1: 'с телефона' }, null],
    ['not when the text belongs to another chat', { textChat: 'c2' }, { c1: 'с телефона' }, null],
    ['nothing when the entry matches', {}, { c1: 'старое' }, null],
    ['nothing without an entry', {}, { c2: 'другой' }, null],
  ])('%s', (_name, over, stored, expected) => {
    expect(remoteDraftToTake({ ...base, ...over }, stored)).toBe(expected);
  });
});
