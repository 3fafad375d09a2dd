import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../core/model';
import { covers, estimateOf, growToward, indexAt, offsetsOf, rangeAround, ROW_GAP, tailRange } from './timelineWindow';

// Ten items of 100 px each: item i spans [i * 104, i * 104 + 100) with the gap.
const step = 100 + ROW_GAP;
const offsets = offsetsOf(10, () => 100);

describe('the window over a list of measured heights', () => {
  it('finds the item at a height, clamped to the list', () => {
    const cases: Array<[number, number]> = [
      [-50, 0],
      [0, 0],
      [step - 1, 0],
      [step, 1],
      [step * 9.5, 9],
      [step * 40, 9],
    ];
    for (const [y, index] of cases) expect(indexAt(offsets, y), `height ${y}`).toBe(index);
  });

  it('draws the items crossing a band, and the last ones filling a height', () => {
    expect(rangeAround(offsets, step * 2 + 10, step * 4 + 10)).toEqual({ start: 2, end: 5 });
    expect(rangeAround(offsets, -1000, 50)).toEqual({ start: 0, end: 1 });
    expect(tailRange(offsets, step * 3)).toEqual({ start: 7, end: 10 });
    expect(tailRange(offsets, step * 40)).toEqual({ start: 0, end: 10 });
    expect(rangeAround(offsetsOf(0, () => 0), 0, 500)).toEqual({ start: 0, end: 0 });
  });

  it('tells whether the drawn items still reach beyond the viewport, the list ends counting as reached', () => {
    expect(covers(offsets, { start: 2, end: 6 }, step * 2, step * 6)).toBe(true);
    expect(covers(offsets, { start: 2, end: 6 }, step * 2 - 1, step * 6)).toBe(false);
    expect(covers(offsets, { start: 0, end: 10 }, -500, step * 50)).toBe(true);
  });

  it('grows toward the margin a few items a side, with the viewport drawn at once', () => {
    const r = (start: number, end: number) => ({ start, end });
    const cases: Array<[string, ReturnType<typeof r>, ReturnType<typeof r>, ReturnType<typeof r>, ReturnType<typeof r>]> = [
      // what, drawn, wanted, seen, next (step 10)
      ['both sides a step further', r(40, 60), r(20, 80), r(45, 55), r(30, 70)],
      ['the far side dropped at once', r(40, 60), r(55, 90), r(60, 70), r(55, 70)],
      ['the viewport past the drawn edge', r(40, 60), r(20, 70), r(35, 45), r(30, 70)],
      ['the margin reached', r(20, 80), r(20, 80), r(45, 55), r(20, 80)],
      ['a jump far away starts from the viewport', r(0, 10), r(480, 530), r(500, 510), r(500, 510)],
      ['nothing drawn yet', r(0, 0), r(0, 30), r(0, 10), r(0, 10)],
    ];
    for (const [what, drawn, wanted, seen, next] of cases) expect(growToward(drawn, wanted, seen, 10), what).toEqual(next);
  });

  it('gives plain text bubbles of one length and author line one shape, and anything of varying height none', () => {
    const shapeOf = (fields: Partial<ChatMessage>, showAuthor = false) =>
      estimateOf({ kind: 'message', id: 'm', message: { id: 'm', chat_id: 'c', text: 'Привет', ...fields } as ChatMessage, showAuthor }, 1).shape;
    const plain = shapeOf({});
    expect(plain).not.toBe('');
    expect(shapeOf({ text: 'Другой текст' })).toBe(plain);
    const cases: Array<[string, string]> = [
      ['with the author', shapeOf({}, true)],
      ['two lines long', shapeOf({ text: 'x'.repeat(80) })],
      ['edited', shapeOf({ edited_at: '2026-01-01T00:00:00Z' })],
    ];
    for (const [what, shape] of cases) expect(shape, what).not.toBe(plain);
    const varying: Array<[string, string]> = [
      ['a reply', shapeOf({ reply_to_id: 'q' })],
      ['forwarded', shapeOf({ forwarded_from_id: 'f' })],
      ['with reactions', shapeOf({ reactions: [{ emoji: '👍', count: 1 }] })],
      ['a photo', shapeOf({ text: `[[attach]]${JSON.stringify({ v: 1, items: [{ kind: 'image', url: '/uploads/a.png', width: 4, height: 3 }] })}` })],
      ['a bot keyboard', shapeOf({ text: 'Выберите [[kb:[]]]' })],
    ];
    for (const [what, shape] of varying) expect(shape, what).toBe('');
  });
});
