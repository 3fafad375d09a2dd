// The profile panel's media shelves: what a chat's loaded messages hold, and the request that opens the
// media library on one tab. The library answers `mediaLibraryRequest` and reports the user's choice back
// through `onReply` / `onShow` / `onClose`.
import { writable } from 'svelte/store';
import type { ChatMessage } from '../core/model';
import { parseAttachments } from '../core/messages';
import { tokenizeText } from './tokenize';

export type ShelfTab = 'photo' | 'video' | 'file' | 'link';

export interface ShelfEntry {
  readonly message: ChatMessage;
  readonly url: string;
}

export interface MediaShelves {
  readonly photo: readonly ShelfEntry[];
  readonly video: readonly ShelfEntry[];
  readonly file: readonly ShelfEntry[];
  readonly link: readonly ShelfEntry[];
}

export function mediaShelves(messages: readonly ChatMessage[]): MediaShelves {
  const out = { photo: [] as ShelfEntry[], video: [] as ShelfEntry[], file: [] as ShelfEntry[], link: [] as ShelfEntry[] };
  for (const message of messages) {
    if (message.deleted_at) continue;
    const text = message.text ?? '';
    const attachment = parseAttachments(text);
    if (attachment) {
      for (const item of attachment.items) {
        if (item.kind === 'image') out.photo.push({ message, url: item.url });
        else if (item.kind === 'video') out.video.push({ message, url: item.url });
        else if (item.kind === 'document') out.file.push({ message, url: item.url });
      }
      continue;
    }
    if (text.startsWith('[[')) continue;
    for (const token of tokenizeText(text)) if (token.type === 'link') out.link.push({ message, url: token.value });
  }
  return out;
}

export interface MediaLibraryRequest {
  readonly chatId: string;
  readonly title: string;
  readonly tab: ShelfTab;
  readonly shelves: MediaShelves;
  readonly onReply: (message: ChatMessage) => void;
  readonly onShow: (message: ChatMessage) => void;
  readonly onClose: () => void;
}

/** Set while the media library should show; the library clears it through `onClose`. */
export const mediaLibraryRequest = writable<MediaLibraryRequest | null>(null);
