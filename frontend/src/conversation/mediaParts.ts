// Which part draws each piece of a media message, and the small rules those parts share.
import { isMusicItem, isVoiceItem, type AttachmentItem, type MessageContent } from '../core/messages';

export type MediaPart =
  | { readonly part: 'album'; readonly items: readonly AttachmentItem[] }
  | { readonly part: 'photo'; readonly url: string; readonly alt: string }
  | { readonly part: 'video'; readonly url: string }
  | { readonly part: 'file'; readonly url: string; readonly name: string; readonly size: number };

/** Voice, music, circles and stickers get their own players later; until then they show as files. */
function itemPart(item: AttachmentItem): MediaPart {
  if (item.kind === 'image') return { part: 'photo', url: item.url, alt: item.name || 'Фото' };
  if (item.kind === 'video') return { part: 'video', url: item.url };
  const fallbackName = isVoiceItem(item) ? 'Голосовое' : isMusicItem(item) ? 'Аудиофайл' : 'Файл';
  return { part: 'file', url: item.url, name: item.name || fallbackName, size: Math.max(0, item.size) };
}

/** The parts of a message, top to bottom. An album also draws the message's other files below it. */
export function mediaPartsOf(content: MessageContent): MediaPart[] {
  const items = content.items ?? [];
  const images = items.filter((i) => i.kind === 'image');
  if (content.type !== 'video_note' && content.type !== 'sticker' && images.length >= 2) {
    return [{ part: 'album', items: images }, ...items.filter((i) => i.kind !== 'image').map(itemPart)];
  }
  if (items.length > 0) return items.map(itemPart);
  const url = content.url ?? '';
  if (url === '') return [];
  const size = Math.max(0, content.size ?? 0);
  switch (content.type) {
    case 'photo':
      return [{ part: 'photo', url, alt: content.name || 'Фото' }];
    case 'video':
      return [{ part: 'video', url }];
    case 'audio':
      return [{ part: 'file', url, name: content.name || 'Аудиофайл', size }];
    case 'document':
      return [{ part: 'file', url, name: content.name || 'Файл', size }];
    case 'video_note':
      return [{ part: 'file', url, name: 'Видеокружок', size }];
    case 'sticker':
      return [{ part: 'file', url, name: content.name || 'sticker', size }];
    default:
      return [];
  }
}

/** The label on a file icon: what follows the name's last dot, at most 5 letters, upper case. */
export function extensionLabel(name: string): string {
  const dot = name.lastIndexOf('.');
  const tail = dot >= 0 ? name.slice(dot + 1) : name;
  return (tail || 'file').slice(0, 5).toUpperCase();
}

export const ALBUM_CELLS = 4;

/** The cells an album draws and how many photos the last one stands for beyond them. */
export function albumLayout(count: number): { cells: number; extra: number; layout: 'two' | 'three' | 'four' } {
  const cells = Math.min(count, ALBUM_CELLS);
  return { cells, extra: Math.max(0, count - ALBUM_CELLS), layout: cells >= 4 ? 'four' : cells === 3 ? 'three' : 'two' };
}
