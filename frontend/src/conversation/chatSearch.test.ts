import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../core/model';
import { searchNotice, searchResults } from './chatSearch';

const msg = (id: string, text: string, deleted = false): ChatMessage =>
  ({ id, chat_id: 'c', sender_id: 'u', text, created_at: '2026-01-01T00:00:00Z', ...(deleted ? { deleted_at: '2026-01-02T00:00:00Z' } : {}) }) as ChatMessage;

describe('in-chat search', () => {
  const photo = `[[attach]]${JSON.stringify({ v: 1, items: [{ kind: 'image', url: '/uploads/a.png', name: 'a.png', size: 1, mime: 'image/png' }], caption: 'Закат на море' })}`;
  const list = [msg('1', 'Привет, РЕЛИЗ завтра'), msg('2', 'релиз отменён', true), msg('3', photo), msg('4', '[[attach]]{"v":1,"items":[]}')];

  // A media message is found by what the list says of it, not by its caption or marker.
  it.each([
    ['релиз', ['1']],
    ['  Релиз  ', ['1']],
    ['фото', ['3']],
    ['море', []],
    ['attach', []],
    ['   ', []],
  ])('"%s" finds %j', (query, ids) => {
    expect(searchResults(list, query).map((m) => m.id)).toEqual(ids);
  });

  it('says what to do with a blank query and when only deleted messages match', () => {
    expect(searchNotice(true, ' ', 0)).toBe('Введите текст для поиска');
    expect(searchNotice(true, 'отменён', searchResults(list, 'отменён').length)).toBe('Ничего не найдено');
    expect(searchNotice(true, 'релиз', 1)).toBeNull();
    expect(searchNotice(false, '', 0)).toBeNull();
  });
});
