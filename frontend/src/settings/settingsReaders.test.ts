import { describe, expect, it } from 'vitest';
import { chatSwipeAction, circleCameraPreference } from '../core/settings';
import { birthdayUnlockTime, checkBirthday, sameBirthday } from './birthday';
import { isGuestAccount } from './guest';
import { privacyFlag } from './privacyFlags';
import { formatStorageBytes, readStorageUsage } from './storageFormat';

describe('isGuestAccount', () => {
  it.each([
    ['temporary account', { temporary_account: true }, true],
    ['made from an invite', { account_origin: 'friend_invite' }, true],
    ['the flag as text', { temporary_account: 'true' }, false],
    ['extra as an array', [{ temporary_account: true }], false],
    ['no extra', undefined, false],
    ['another origin', { account_origin: 'register' }, false],
  ])('%s', (_name, profile_extra, guest) => {
    expect(isGuestAccount({ profile_extra })).toBe(guest);
  });

  it('nobody signed in is no guest', () => expect(isGuestAccount(null)).toBe(false));
});

describe('tolerant readers of the settings extra', () => {
  it.each([
    [{ chat_swipe_left: 'archive' }, 'delete'],
    [{ chat_swipe_left: 'mute' }, 'mute'],
    [{ chat_swipe_left: 5 }, 'delete'],
    [null, 'delete'],
  ])('swipe %j reads %s', (extra, action) => expect(chatSwipeAction(extra)).toBe(action));

  it.each([
    [{ circle_camera: 'rear' }, 'front'],
    [{ circle_camera: 'back' }, 'back'],
    ['not an object', 'front'],
  ])('camera %j reads %s', (extra, camera) => expect(circleCameraPreference(extra)).toBe(camera));

  it.each([
    ['show_last_seen', { show_last_seen: 'false' }, false],
    ['show_last_seen', { show_last_seen: 0 }, true],
    ['show_last_seen', [], true],
    ['hide_from_search', { hide_from_search: 'yes' }, false],
    ['hide_from_search', { hide_from_search: 'true' }, true],
    ['allow_new_chats', { allow_new_chats: false }, false],
  ] as const)('%s of %j reads %s', (key, extra, value) => expect(privacyFlag(extra, key)).toBe(value));
});

describe('birthday checks', () => {
  const now = new Date(2026, 11, 17, 12);
  it.each([
    [{ day: '29', month: '2', year: '' }, { ok: true, birthday: { day: 29, month: 2, year: null } }],
    [{ day: '', month: '', year: '  ' }, { ok: true, birthday: null }],
    [{ day: '31', month: '4', year: '' }, { ok: false, error: 'Проверьте дату рождения' }],
    [{ day: '5', month: '', year: '1990' }, { ok: false, error: 'Укажите день и месяц рождения' }],
    [{ day: 'x', month: '3', year: '' }, { ok: false, error: 'Укажите день и месяц рождения' }],
    [{ day: '1', month: '13', year: '' }, { ok: false, error: 'Проверьте дату рождения' }],
    [{ day: '1', month: '1', year: String(2026 - 156) }, { ok: false, error: 'Проверьте год рождения' }],
    [{ day: '1', month: '1', year: String(2026 - 155) }, { ok: true, birthday: { day: 1, month: 1, year: 1871 } }],
    [{ day: '1', month: '1', year: '19x0' }, { ok: false, error: 'Проверьте год рождения' }],
    [{ day: '18', month: '12', year: '2026' }, { ok: false, error: 'Дата рождения не может быть в будущем' }],
  ])('%j', (fields, result) => expect(checkBirthday(fields, now)).toEqual(result));

  it('locks for three calendar months after a change, not without a valid time', () => {
    const twoMonthsAgo = new Date(2026, 9, 17).toISOString();
    expect(birthdayUnlockTime(twoMonthsAgo, now)).toEqual(new Date(2027, 0, 17));
    expect(birthdayUnlockTime(new Date(2026, 8, 16).toISOString(), now)).toBeNull();
    expect(birthdayUnlockTime('not a time', now)).toBeNull();
    expect(birthdayUnlockTime(undefined, now)).toBeNull();
  });

  it('removing a birthday counts as a change', () => {
    expect(sameBirthday(null, { day: 1, month: 2, year: null })).toBe(false);
    expect(sameBirthday({ day: 1, month: 2, year: null }, { day: 1, month: 2, year: null })).toBe(true);
    expect(sameBirthday(undefined, null)).toBe(true);
  });
});

describe('storage figures', () => {
  it.each([
    [1536, '1.50 КБ'],
    [1_048_576, '1.00 МБ'],
    [15_728_640, '15.0 МБ'],
    [1023, '1023 Б'],
    [3 * 1024 ** 3, '3.00 ГБ'],
    [-5, '0 Б'],
    ['2048', '0 Б'],
  ])('%j bytes show as %s', (bytes, text) => expect(formatStorageBytes(bytes)).toBe(text));

  it('reads figures of wrong types as 0', () => {
    expect(readStorageUsage({ total_bytes: '12', media_bytes: 4, files_count: null })).toEqual({
      total_bytes: 0,
      media_bytes: 4,
      local_data_bytes: 0,
      files_count: 0,
    });
    expect(readStorageUsage('nonsense').total_bytes).toBe(0);
  });
});
