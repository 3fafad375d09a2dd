import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../core/model';
import { buildTimeline, keepUnchangedItems } from './timeline';

const NOW = new Date(2026, 5, 15, 12, 0);
const at = (y: number, mo: number, d: number, h = 10) => new Date(y, mo, d, h).toISOString();
const msg = (id: string, sender: string, created: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  chat_id: 'c',
  sender_id: sender,
  text: id,
  created_at: created,
  ...extra,
});
const shape = (items: ReturnType<typeof buildTimeline>) =>
  items.map((i) => (i.kind === 'divider' ? `[${i.label}]` : i.kind === 'pin-log' ? `pin:${i.text}` : `${i.id}${i.showAuthor ? '*' : ''}`));

describe('timeline', () => {
  afterEach(() => vi.unstubAllEnvs());

  it('puts a divider before each new day, labelled in Russian, with the year only for other years', () => {
    const items = buildTimeline(
      [
        msg('a', 'u1', at(2025, 11, 31)),
        msg('b', 'u1', at(2026, 2, 8)),
        msg('c', 'u1', at(2026, 5, 14)),
        msg('d', 'u1', at(2026, 5, 15, 9)),
        msg('e', 'u1', at(2026, 5, 15, 11)),
      ],
      [],
      'direct',
      NOW,
    );
    expect(shape(items)).toEqual(['[31 декабря 2025 г.]', 'a', '[8 марта]', 'b', '[Вчера]', 'c', '[Сегодня]', 'd', 'e']);
  });

  it('keeps the day divider when a pin notice lies between days, and pin notices do not break an author run', () => {
    const items = buildTimeline(
      [msg('a', 'u1', at(2026, 5, 14)), msg('b', 'u1', at(2026, 5, 15, 9)), msg('c', 'u1', at(2026, 5, 15, 11))],
      [{ id: 'p1', chat_id: 'c', text: 'Алиса закрепила сообщение', created_at: at(2026, 5, 15, 8) }],
      'group',
      NOW,
    );
    expect(shape(items)).toEqual(['[Вчера]', 'a*', '[Сегодня]', 'pin:Алиса закрепила сообщение', 'b', 'c']);
  });

  it('shows the author on the first message of each run in groups, never in direct or secret chats', () => {
    const list = [msg('a', 'u1', at(2026, 5, 15, 8)), msg('b', 'u1', at(2026, 5, 15, 9)), msg('c', 'u2', at(2026, 5, 15, 10)), msg('d', 'u1', at(2026, 5, 15, 11))];
    expect(shape(buildTimeline(list, [], 'group', NOW))).toEqual(['[Сегодня]', 'a*', 'b', 'c*', 'd*']);
    expect(shape(buildTimeline(list, [], 'secret', NOW))).toEqual(['[Сегодня]', 'a', 'b', 'c', 'd']);
    // The reader's own runs have no author line, so their bubbles are estimated without one.
    expect(shape(buildTimeline(list, [], 'group', NOW, 'u1'))).toEqual(['[Сегодня]', 'a', 'b', 'c*', 'd']);
  });

  it('sorts out-of-order entries by time and keys messages by their local id first', () => {
    const items = buildTimeline(
      [msg('late', 'u1', at(2026, 5, 15, 11)), msg('srv', 'u1', at(2026, 5, 15, 9), { local_id: 'local:1' })],
      [],
      'direct',
      NOW,
    );
    expect(items.map((i) => i.id)).toEqual(['d-message-local:1', 'local:1', 'late']);
  });

  it('starts days at local midnight on both sides of a clock change', () => {
    vi.stubEnv('TZ', 'Europe/Berlin');
    // 29 March 2026 has 23 hours in Berlin, 25 October 2026 has 25.
    const list = [
      msg('a', 'u1', new Date(2026, 2, 28, 23, 50).toISOString()),
      msg('b', 'u1', new Date(2026, 2, 29, 0, 10).toISOString()),
      msg('c', 'u1', new Date(2026, 2, 29, 23, 50).toISOString()),
      msg('d', 'u1', new Date(2026, 2, 30, 0, 10).toISOString()),
      msg('e', 'u1', new Date(2026, 9, 25, 23, 50).toISOString()),
      msg('f', 'u1', new Date(2026, 9, 26, 0, 10).toISOString()),
    ];
    expect(shape(buildTimeline(list, [], 'direct', NOW))).toEqual(['[28 марта]', 'a', '[29 марта]', 'b', 'c', '[30 марта]', 'd', '[25 октября]', 'e', '[26 октября]', 'f']);
  });

  it('a time that does not parse still renders, under one divider, without throwing', () => {
    const items = buildTimeline([msg('x', 'u1', 'not a time'), msg('y', 'u1', '')], [], 'group', NOW);
    expect(items.filter((i) => i.kind === 'message')).toHaveLength(2);
    expect(items.filter((i) => i.kind === 'divider')).toHaveLength(1);
  });
});

describe('unchanged items', () => {
  it('an edited message gets a new item; every other item, divider included, stays the same object', () => {
    const a = msg('a', 'u1', at(2026, 5, 15, 9));
    const b = msg('b', 'u2', at(2026, 5, 15, 10));
    const first = buildTimeline([a, b], [], 'group', NOW);
    const edited = { ...b, text: 'b2' };
    const next = keepUnchangedItems(first, buildTimeline([a, edited], [], 'group', NOW));
    expect(next.map((item, i) => item === first[i])).toEqual([true, true, false]);
    expect(next[2]).toMatchObject({ kind: 'message', message: edited });
  });

  it('an older page put in front keeps every item that moved down, found by its key', () => {
    const b = msg('b', 'u2', at(2026, 5, 15, 10));
    const c = msg('c', 'u1', at(2026, 5, 15, 11));
    const first = buildTimeline([b, c], [], 'group', NOW);
    const older = msg('a', 'u1', at(2026, 5, 14, 9));
    const next = keepUnchangedItems(first, buildTimeline([older, b, c], [], 'group', NOW));
    expect(shape(next)).toEqual(['[Вчера]', 'a*', '[Сегодня]', 'b*', 'c*']);
    expect(next.slice(2).map((item, i) => item === first[i])).toEqual([true, true, true]);
  });
});
