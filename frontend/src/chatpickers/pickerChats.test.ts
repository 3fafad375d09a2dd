import { describe, expect, it } from 'vitest';
import type { BlockEntry } from '../core/chats';
import type { ChatSummary } from '../core/model';
import { offeredChats, pickerChat, searchPickerChats } from './pickerChats';

const chats: ChatSummary[] = [
  { chat: { id: 'g', type: 'group', title: 'Клуб' } },
  { chat: { id: 's', type: 'secret' }, peer: { id: 'u1', first_name: 'Анна' } },
  { chat: { id: 'b', type: 'group', title: 'Бан' }, is_banned: true },
  { chat: { id: 'd1', type: 'direct' }, peer: { id: 'u1', first_name: 'Анна', username: 'anna' } },
  { chat: { id: 'd2', type: 'direct' }, peer: { id: 'u2', first_name: 'Борис' } },
  { chat: { id: 'a', type: 'channel', title: '' }, archived_at: '2026-01-01T00:00:00Z' },
];
const block = (id: string, type: 'standard' | 'shadow'): BlockEntry => ({ blocked_id: id, block_type: type }) as BlockEntry;
const ids = (list: readonly ChatSummary[]) => list.map((s) => s.chat.id);

describe('chats a picker offers', () => {
  it.each<[string, readonly BlockEntry[], Parameters<typeof offeredChats>[2], string[]]>([
    ['secret and banned chats never', [], {}, ['g', 'd1', 'd2', 'a']],
    ['a standard block hides the direct chat', [block('u2', 'standard')], {}, ['g', 'd1', 'a']],
    ['a shadow block does not', [block('u2', 'shadow')], {}, ['g', 'd1', 'd2', 'a']],
    ['the share picker leaves out its own chat', [], { excludeChatId: 'g' }, ['d1', 'd2', 'a']],
    ['a locked archive hides archived chats', [], { archiveHidden: true }, ['g', 'd1', 'd2']],
  ])('%s', (_name, blocks, options, expected) => {
    expect(ids(offeredChats(chats, blocks, options))).toEqual(expected);
  });

  it('titles rows by peer or chat, and searches the lower-cased title', () => {
    const rows = offeredChats(chats, []).map(pickerChat);
    expect(rows.map((r) => [r.title, r.subtitle])).toEqual([
      ['Клуб', 'Группа'],
      ['Анна', '@anna'],
      ['Борис', ''],
      ['Без названия', 'Канал'],
    ]);
    expect(searchPickerChats(rows, '  бОр ').map((r) => r.id)).toEqual(['d2']);
    expect(searchPickerChats(rows, '')).toHaveLength(4);
  });
});
