// Whether the archive's chats are out of reach: enabled, PIN-protected and the unlock window over.
import { archiveSettings } from '../core/chats';
import { readString } from '../core/platform';

export const ARCHIVE_UNLOCKED_UNTIL_KEY = 'brenvask.archive.unlockedUntil';

export function storedUnlockedUntil(): number {
  const n = Number(readString(ARCHIVE_UNLOCKED_UNTIL_KEY) ?? '');
  return Number.isFinite(n) ? n : 0;
}

export function archiveLocked(extra: unknown, unlockedUntil: number, now: number): boolean {
  const settings = archiveSettings(extra);
  return settings.enabled && settings.password_enabled && unlockedUntil <= now;
}
