// The full-screen viewer's rules: who may save, album paging, where the picture sits in its frame.
import type { ChatSummary } from '../core/model';
import type { MediaViewerKind } from './mediaViewerTarget';

const KIND_TITLES: Readonly<Record<Exclude<MediaViewerKind, 'album'>, string>> = { photo: 'Фото', video: 'Видео', file: 'Файл' };

/** The top bar's title: what is shown, or an album's page of its count. */
export const viewerTitle = (kind: MediaViewerKind, page: number, count: number) =>
  kind === 'album' ? (count > 0 ? `${page + 1} / ${count}` : KIND_TITLES.photo) : KIND_TITLES[kind];

/** Saving is refused only by a group or channel whose permissions say so. */
export function mayDownloadIn(summary: ChatSummary | null | undefined): boolean {
  if (!summary) return true;
  const type = String(summary.chat.type ?? '');
  if (type === 'direct' || type === 'saved' || type === 'secret') return true;
  const mine = summary.my_permissions;
  return !(typeof mine === 'object' && mine !== null && (mine as Record<string, unknown>).save_media === false);
}

export const pageIndex = (index: number, count: number) => Math.max(0, Math.min(Math.trunc(index) || 0, count - 1));

export const SWIPE_PX = 50;
/** A horizontal swipe's page step: left goes on, right goes back, exactly 50 px does nothing. */
export const swipeStep = (dx: number) => (dx < -SWIPE_PX ? 1 : dx > SWIPE_PX ? -1 : 0);

export interface Rect {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

/** The picture's rectangle when fitted whole into its frame. */
export function containRect(frameWidth: number, frameHeight: number, naturalWidth: number, naturalHeight: number): Rect {
  if (!frameWidth || !frameHeight || !naturalWidth || !naturalHeight) return { left: 0, top: 0, width: frameWidth, height: frameHeight };
  const scale = Math.min(frameWidth / naturalWidth, frameHeight / naturalHeight);
  const width = naturalWidth * scale;
  const height = naturalHeight * scale;
  return { left: (frameWidth - width) / 2, top: (frameHeight - height) / 2, width, height };
}

export function fileBadge(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 || dot === name.length - 1 ? 'FILE' : name.slice(dot + 1, dot + 6).toUpperCase();
}

/** Only web addresses leave the application; anything else (script, file, data) is ignored. */
export function openableUrl(url: string): string | null {
  try {
    const parsed = new URL(url.trim(), typeof window === 'undefined' ? undefined : window.location.href);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : null;
  } catch {
    return null;
  }
}
