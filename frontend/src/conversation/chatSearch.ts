// In-chat search over the messages the screen holds: what the user sees in the list, not raw marker texts.
import { messagePreviewText } from '../core/messages';
import type { ChatMessage } from '../core/model';

export function searchResults(source: readonly ChatMessage[], query: string): readonly ChatMessage[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return [];
  return source.filter((m) => !m.deleted_at && messagePreviewText(m.text ?? '').toLowerCase().includes(needle));
}

/** The body's notice in search mode, or null when the results (or the usual list) show. */
export function searchNotice(open: boolean, query: string, resultCount: number): string | null {
  if (!open) return null;
  if (query.trim() === '') return 'Введите текст для поиска';
  return resultCount === 0 ? 'Ничего не найдено' : null;
}
