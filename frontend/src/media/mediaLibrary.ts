// What a chat's loaded messages hold, sorted into the library's tabs. Nothing is fetched for it.
import { absoluteMediaUrl } from '../core/platform';
import {
  attachmentCaption,
  parseMessageContent,
  tokenizeText,
  type AttachmentItem,
  type ItemKind,
} from '../core/messages';
import type { ChatMessage } from '../core/model';

export type LibraryTab = 'photo' | 'video' | 'file' | 'link';

export interface MediaLibraryItem {
  readonly id: string;
  readonly message: ChatMessage;
  readonly tab: LibraryTab;
  readonly url: string;
  readonly name: string;
  readonly size: number;
  readonly previewType?: 'photo' | 'video';
  readonly linkText?: string;
}

export interface MediaLibraryData {
  readonly photos: readonly MediaLibraryItem[];
  readonly videos: readonly MediaLibraryItem[];
  readonly files: readonly MediaLibraryItem[];
  readonly links: readonly MediaLibraryItem[];
  readonly stats: Readonly<Record<'photos' | 'videos' | 'files' | 'links', number>>;
}

export const LIBRARY_TABS: readonly { readonly tab: LibraryTab; readonly label: string; readonly icon: string }[] = [
  { tab: 'photo', label: 'Фото', icon: 'image' },
  { tab: 'video', label: 'Видео', icon: 'video' },
  { tab: 'file', label: 'Файлы', icon: 'file' },
  { tab: 'link', label: 'Ссылки', icon: 'link' },
];

export const mediaItemLabel = (item: MediaLibraryItem) => (item.tab === 'link' ? item.linkText || item.url : item.name);

const KIND_OF_TYPE: Readonly<Record<string, ItemKind>> = { photo: 'image', video: 'video', audio: 'audio', document: 'document' };

/** Files of the service itself are listed as media, not as links. */
function pointsIntoUploads(link: string): boolean {
  try {
    const base = typeof window === 'undefined' ? 'http://localhost' : window.location.origin;
    return new URL(link, base).pathname.startsWith('/uploads/');
  } catch {
    return link.includes('/uploads/');
  }
}

function mediaEntries(text: string): { content: ReturnType<typeof parseMessageContent>; entries: readonly AttachmentItem[] } {
  const content = parseMessageContent(text);
  if (content.items && content.items.length > 0) return { content, entries: content.items };
  const kind = content.url ? KIND_OF_TYPE[content.type] : undefined;
  if (!kind || !content.url) return { content, entries: [] };
  return { content, entries: [{ kind, url: content.url, name: content.name || 'media', size: content.size ?? 0, mime: content.mime ?? '' }] };
}

export function buildMediaLibrary(messages: readonly ChatMessage[]): MediaLibraryData {
  const photos: MediaLibraryItem[] = [];
  const videos: MediaLibraryItem[] = [];
  const files: MediaLibraryItem[] = [];
  const links: MediaLibraryItem[] = [];
  for (const message of messages) {
    const text = message.text ?? '';
    const { content, entries } = mediaEntries(text);
    entries.forEach((entry, i) => {
      const base = { message, url: absoluteMediaUrl(entry.url), name: entry.name || 'Файл', size: Math.max(0, entry.size || 0) };
      if (entry.kind === 'image') photos.push({ ...base, id: `${message.id}:photo:${i}`, tab: 'photo', previewType: 'photo' });
      else if (entry.kind === 'video') videos.push({ ...base, id: `${message.id}:video:${i}`, tab: 'video', previewType: 'video' });
      else files.push({ ...base, id: `${message.id}:file:${i}`, tab: 'file' });
    });
    if (content.type === 'video_note' && content.url) {
      videos.push({ id: `${message.id}:circle`, message, tab: 'video', url: absoluteMediaUrl(content.url), name: 'Кружок', size: 0, previewType: 'video' });
    }
    const candidates = [...new Set([text.trim(), attachmentCaption(text).trim(), content.caption.trim()])].filter((c) => c !== '');
    const taken = new Set<string>();
    for (const candidate of candidates) {
      for (const token of tokenizeText(candidate)) {
        const link = token.type === 'link' ? token.value.trim() : '';
        if (link === '' || taken.has(link) || pointsIntoUploads(link)) continue;
        taken.add(link);
        links.push({ id: `${message.id}:link:${link}`, message, tab: 'link', url: link, name: link, size: 0, linkText: link });
      }
    }
  }
  return { photos, videos, files, links, stats: { photos: photos.length, videos: videos.length, files: files.length, links: links.length } };
}
