// The one request the full-screen viewer shows: message parts open it, the viewer closes it.
import { writable, type Readable } from 'svelte/store';

export type MediaViewerKind = 'photo' | 'video' | 'file' | 'album';

export interface MediaViewerTarget {
  readonly kind: MediaViewerKind;
  readonly url: string;
  /** Grows with every request, so two opens of the same URL are told apart. */
  readonly session: number;
  /** The chat the media came from: its save permission applies, not the open chat's. */
  readonly chatId?: string;
  readonly name?: string;
  readonly size?: number;
  readonly urls?: readonly string[];
  readonly index?: number;
}

export type MediaViewerExtra = Pick<MediaViewerTarget, 'chatId' | 'name' | 'size'>;

const target = writable<MediaViewerTarget | null>(null);
export const mediaViewerTarget: Readable<MediaViewerTarget | null> = { subscribe: target.subscribe };
let session = 0;

export function openMediaViewer(kind: Exclude<MediaViewerKind, 'album'>, url: string, extra: MediaViewerExtra = {}): void {
  session += 1;
  target.set({ ...extra, kind, url, session });
}

export function openAlbumViewer(urls: readonly string[], index = 0, chatId?: string): void {
  session += 1;
  const at = Math.max(0, Math.min(Math.trunc(index) || 0, urls.length - 1));
  target.set({ kind: 'album', url: urls[at] ?? urls[0] ?? '', urls, index: at, session, ...(chatId ? { chatId } : {}) });
}

/** The viewer records the album page it shows. */
export function setMediaViewerPage(index: number, url: string): void {
  target.update((t) => (t && t.kind === 'album' ? { ...t, index, url } : t));
}

export function closeMediaViewer(): void {
  target.set(null);
}
