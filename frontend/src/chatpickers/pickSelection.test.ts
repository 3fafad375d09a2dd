import { describe, expect, it } from 'vitest';
import { EMPTY_PICK, multiShown, pickByCheckZone, pickByClick, pickByLongPress, type PickState } from './pickSelection';

const steps = (moves: Array<['press' | 'click' | 'zone', string]>): PickState =>
  moves.reduce((s, [kind, id]) => (kind === 'press' ? pickByLongPress(s, id) : kind === 'click' ? pickByClick(s, id) : pickByCheckZone(s, id)), EMPTY_PICK);

describe('picking rows', () => {
  it.each<[string, Array<['press' | 'click' | 'zone', string]>, string[], boolean]>([
    ['a long press adds and the click that ends it keeps it', [['press', 'a'], ['click', 'a']], ['a'], true],
    ['clicks then add and remove in order', [['press', 'a'], ['click', 'a'], ['click', 'b'], ['click', 'c']], ['a', 'b', 'c'], true],
    ['removing the last leaves multi-select', [['press', 'a'], ['click', 'a'], ['click', 'a']], [], false],
    ['a check zone does nothing before multi-select', [['zone', 'a']], [], false],
    ['a plain click picks one row', [['click', 'b']], ['b'], true],
  ])('%s', (_name, moves, ids, shown) => {
    const s = steps(moves);
    expect(s.ids).toEqual(ids);
    expect(multiShown(s)).toBe(shown);
  });
});
