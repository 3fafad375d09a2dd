// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { archiveSettings } from '../core/chats';
import { archiveAutoLockMs, archiveLockState, ARCHIVE_UNLOCKED_UNTIL_KEY, storedUnlockedUntil } from './archiveLock';

const extraWith = (archives: Record<string, unknown>) => ({ archives: { enabled: true, ...archives } });
const PIN = { password_enabled: true, password_hash: 'pbkdf2-sha256$1$AA==$AA==' };

describe('archive lock', () => {
  afterEach(() => localStorage.clear());

  it.each([
    [5, 300_000],
    ['never', 315_360_000_000],
    [15, 600_000],
    ['60', 600_000],
  ])('auto-lock %j lasts %i ms', (minutes, ms) => {
    expect(archiveAutoLockMs(archiveSettings(extraWith({ auto_lock_minutes: minutes })))).toBe(ms);
  });

  it.each([
    ['', 0],
    ['abc', 0],
    ['1700000000000', 1_700_000_000_000],
  ])('reads the stored window %j as %i', (raw, value) => {
    localStorage.setItem(ARCHIVE_UNLOCKED_UNTIL_KEY, raw);
    expect(storedUnlockedUntil()).toBe(value);
  });

  it.each<[string, Record<string, unknown>, number, boolean, Partial<ReturnType<typeof archiveLockState>>]>([
    ['an empty hash does not protect', { password_enabled: true, password_hash: '' }, 0, false, { protected: false, locked: false, hidesChats: false }],
    ['a PIN with the window over locks', PIN, 0, false, { locked: true, hidesChats: true }],
    ['inside the window it is open', PIN, 2000, false, { locked: false, hidesChats: false }],
    ['biometrics without a PIN do nothing', { biometric_enabled: true }, 0, false, { biometric: false, biometricHidden: false }],
    ['biometrics on desktop hide the archive', { ...PIN, biometric_enabled: true }, 2000, false, { biometricHidden: true, hidesChats: true }],
    ['biometrics on Android offer the check', { ...PIN, biometric_enabled: true }, 0, true, { biometric: true, biometricHidden: false }],
  ])('%s', (_name, archives, unlockedUntil, android, expected) => {
    expect(archiveLockState(extraWith(archives), unlockedUntil, 1000, android)).toMatchObject(expected);
  });
});
