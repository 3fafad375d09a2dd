// Which part draws each piece of a media message, and the small rules those parts share.
import { isAudioFile, isMusicItem, isVoiceItem, type AttachmentItem, type MessageContent, type Sticker, type StickerPack } from '../core/messages';

export type MediaPart =
  | { readonly part: 'album'; readonly items: readonly AttachmentItem[] }
  | { readonly part: 'photo'; readonly url: string; readonly alt: string; readonly width?: number; readonly height?: number }
  | { readonly part: 'video'; readonly url: string }
  | { readonly part: 'file'; readonly url: string; readonly name: string; readonly size: number }
  | { readonly part: 'voice' | 'music'; readonly url: string; readonly name: string; readonly size: number; readonly mime: string }
  | { readonly part: 'videoNote'; readonly url: string; readonly durationSec: number; readonly mime: string }
  | { readonly part: 'sticker'; readonly url: string; readonly name: string; readonly mime: string; readonly sticker: Sticker | null; readonly pack: StickerPack | null };

function itemPart(item: AttachmentItem): MediaPart {
  if (item.kind === 'image') return { part: 'photo', url: item.url, alt: item.name || 'Фото', width: item.width, height: item.height };
  if (item.kind === 'video') return { part: 'video', url: item.url };
  const size = Math.max(0, item.size);
  if (isVoiceItem(item)) return { part: 'voice', url: item.url, name: item.name, size, mime: item.mime };
  if (isMusicItem(item)) return { part: 'music', url: item.url, name: item.name, size, mime: item.mime };
  return { part: 'file', url: item.url, name: item.name || 'Файл', size };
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
    case 'audio': {
      const name = content.name ?? '';
      const mime = content.mime ?? '';
      if (/^voice[-.]/.test(name) || !isAudioFile(name, mime)) return [{ part: 'voice', url, name, size, mime }];
      return [{ part: 'music', url, name, size, mime }];
    }
    case 'document':
      return [{ part: 'file', url, name: content.name || 'Файл', size }];
    case 'video_note':
      return [{ part: 'videoNote', url, durationSec: content.durationSec ?? 0, mime: content.mime ?? '' }];
    case 'sticker':
      return [{ part: 'sticker', url, name: content.name || 'sticker', mime: content.mime ?? '', sticker: content.sticker ?? null, pack: content.stickerPack ?? null }];
    default:
      return [];
  }
}

/** The label on a file icon: what follows the name's last dot, at most 5 letters, upper case. */
export function extensionLabel(name: string, fallback = 'file'): string {
  const dot = name.lastIndexOf('.');
  const tail = dot >= 0 ? name.slice(dot + 1) : name;
  return (tail || fallback).slice(0, 5).toUpperCase();
}

export const ALBUM_CELLS = 4;

/** The cells an album draws and how many photos the last one stands for beyond them. */
export function albumLayout(count: number): { cells: number; extra: number; layout: 'two' | 'three' | 'four' } {
  const cells = Math.min(count, ALBUM_CELLS);
  return { cells, extra: Math.max(0, count - ALBUM_CELLS), layout: cells >= 4 ? 'four' : cells === 3 ? 'three' : 'two' };
}
