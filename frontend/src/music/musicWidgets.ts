// Shared rules of the music widgets: the cover picture, the clock, the swipe that dismisses, the source to open.
import { absoluteMediaUrl, resolveMediaUrl } from '../core/platform';
import type { RouteEntry } from '../core/session';

export function createCoverLoader(show: (src: string) => void): { load(cover: Promise<string> | string): void; dispose(): void } {
  let counter = 0;
  return {
    load(cover) {
      counter += 1;
      const token = counter;
      const land = (src: string) => {
        if (token === counter) show(src);
      };
      void Promise.resolve(cover).then(async (raw) => {
        const url = raw.trim() === '' ? '' : absoluteMediaUrl(raw);
        if (url === '' || url.startsWith('blob:') || url.startsWith('data:')) return land(url);
        land(url);
        try {
          land((await resolveMediaUrl(url, 'image/*')) || url);
        } catch {
          land(url);
        }
      });
    },
    dispose() {
      counter += 1;
    },
  };
}

/** Minutes and two-digit seconds of a playing time; nothing sensible reads 0:00. */
export function musicClock(seconds: number): string {
  const s = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** The swipe that dismisses the compact player: offset and opacity for a move, and whether a release dismisses. */
export const SWIPE_START_PX = 8;
export const SWIPE_DISMISS_PX = 72;
export const swipeOpacity = (offset: number) => Math.max(0.35, 1 - offset / 220);
export const swipeDismisses = (offset: number) => offset > SWIPE_DISMISS_PX;
export const speakerIcon = (volume: number) => (volume <= 0.02 ? 'speaker-off' : 'speaker');

/** The screen a track came from: its chat, the own profile, or its owner's profile. */
export function musicSourceRoute(
  current: { source: { kind: string; chatId?: string }; profileUserId: string },
  userId: string,
): RouteEntry {
  if (current.source.kind === 'chat' && current.source.chatId) return { name: 'chat', chatId: current.source.chatId };
  if (current.profileUserId === userId) return { name: 'profile' };
  return { name: 'user-profile', userId: current.profileUserId };
}
