// The archive's lock: whether a PIN guards it, whether the unlock window is over, and what stays hidden meanwhile.
import { archiveSettings, type ArchiveSettings } from '../core/chats';
import { readString, writeString } from '../core/platform';

export const ARCHIVE_UNLOCKED_UNTIL_KEY = 'brenvask.archive.unlockedUntil';
const NEVER_MS = 3650 * 24 * 60 * 60 * 1000;

/** The stored end of the unlock window; anything unreadable counts as 0 (locked). */
export function storedUnlockedUntil(): number {
  const raw = (readString(ARCHIVE_UNLOCKED_UNTIL_KEY) ?? '').trim();
  const n = raw === '' ? 0 : Number(raw);
  return Number.isFinite(n) ? n : 0;
}

export function storeUnlockedUntil(until: number): void {
  writeString(ARCHIVE_UNLOCKED_UNTIL_KEY, String(until));
}

export function archiveAutoLockMs(settings: ArchiveSettings): number {
  return settings.auto_lock_minutes === 'never' ? NEVER_MS : settings.auto_lock_minutes * 60_000;
}

export interface ArchiveLockState {
  readonly enabled: boolean;
  readonly protected: boolean;
  readonly biometric: boolean;
  readonly locked: boolean;
  readonly biometricHidden: boolean;
  /** Archived chats are shown nowhere: enabled and locked, or biometric-hidden. */
  readonly hidesChats: boolean;
}

export function archiveLockState(extra: unknown, unlockedUntil: number, now: number, android: boolean): ArchiveLockState {
  const s = archiveSettings(extra);
  const guarded = s.password_enabled && s.password_hash !== '';
  const biometric = guarded && s.biometric_enabled;
  const locked = guarded && now > unlockedUntil;
  const biometricHidden = s.enabled && biometric && !android;
  return { enabled: s.enabled, protected: guarded, biometric, locked, biometricHidden, hidesChats: (s.enabled && locked) || biometricHidden };
}

export function archiveLocked(extra: unknown, unlockedUntil: number, now: number, android = false): boolean {
  return archiveLockState(extra, unlockedUntil, now, android).hidesChats;
}

