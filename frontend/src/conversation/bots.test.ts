import { describe, expect, it } from 'vitest';
import { botDescription, inlineLines, isBotStartCommand } from './bots';

describe('bot rules', () => {
  it.each([
    [' /Start ', true],
    ['СТАРТ', true],
    ['/старт', true],
    ['start now', false],
    [undefined, false],
  ])('"%s" is a start command: %s', (text, expected) => expect(isBotStartCommand(text)).toBe(expected));

  it('takes the description from the user, then from the profile extras', () => {
    expect(botDescription({ id: 'b', description: '  Hi  ' })).toBe('Hi');
    expect(botDescription({ id: 'b', description: ' ', profile_extra: { bio: ' bio ' } })).toBe('bio');
    expect(botDescription({ id: 'b', profile_extra: 'not a record' })).toBe('');
    expect(botDescription(null)).toBe('');
  });
});

describe('inline button layout', () => {
  const b = (text: string) => ({ text, callback_data: text });
  it('draws three of a row, two to a line, and drops what is not a button', () => {
    const lines = inlineLines([[b('1'), b('2'), b('3'), b('4'), b('5')], [b('solo')], 'row', [{ text: '  ' }, { callback_data: 'x' }]]);
    expect(lines.map((row) => row.map((line) => line.map((x) => x.text)))).toEqual([[['1', '2'], ['3']], [['solo']]]);
    expect(inlineLines({ not: 'a list' })).toEqual([]);
  });
});
