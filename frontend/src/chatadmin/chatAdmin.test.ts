import { describe, expect, it } from 'vitest';
import { MEMBER_SWITCHES_BEFORE_LOAD, mediaOnCount, readMemberSwitches, roleForm, writeMemberSwitches } from './permissionForms';
import { adminCandidates, adminRoleLabel, adminsOf, assignableRoles, defaultRoleOf, grantedCount, readRoles, roleColor } from './roles';
import { checkEditedUsername, checkNewChatUsername } from './usernameRules';

describe('usernames', () => {
  it.each([
    ['@@abc', { name: 'abc' }],
    ['  a.b_c9 ', { name: 'a.b_c9' }],
    ['', { problem: 'Username не может быть пустым' }],
    ['@@', { problem: 'Username не может быть пустым' }],
    ['ab', { problem: 'Username должен быть от 3 до 32 символов' }],
    ['a'.repeat(33), { problem: 'Username должен быть от 3 до 32 символов' }],
    ['ab-cd', { problem: 'Username может содержать только буквы, цифры, _ и .' }],
    ['имя', { problem: 'Username может содержать только буквы, цифры, _ и .' }],
  ])('the edit form reads %j as %j', (input, expected) => {
    expect(checkEditedUsername(input)).toEqual(expected);
  });

  it('the creation forms check only the length, keeping the name as typed', () => {
    expect(checkNewChatUsername(' abc ')).toEqual({ name: 'abc' });
    expect(checkNewChatUsername('@ab-c'.repeat(10))).toEqual({ name: '@ab-c'.repeat(10) });
    expect(checkNewChatUsername('ab')).toEqual({ problem: 'Username должен быть не короче 3 символов' });
  });
});

describe('roles as the screens read them', () => {
  const roles = readRoles({
    roles: [
      { id: 'own', name: 'Создатель', is_system: true, permissions: { send_messages: true } },
      { id: 'm', name: 'Участник', permissions: { send_messages: true, start_calls: true, delete_chat: 'yes', color: 'red; x' } },
      { id: 'mod', name: 'Модератор', permissions: 'bad' },
      { name: 'no id' },
      'junk',
    ],
  });

  it('keeps roles with an id, boolean flags and text colours; a colour that is no colour shows muted', () => {
    expect(roles.map((r) => r.id)).toEqual(['own', 'm', 'mod']);
    expect(roles[1].permissions).toEqual({ send_messages: true, start_calls: true, color: 'red; x' });
    expect(roleColor(roles[1])).toBeNull();
    expect(roleColor({ ...roles[1], permissions: { color: '#22c55e' } })).toBe('#22c55e');
    expect(readRoles({ roles: 'x' })).toEqual([]);
  });

  it('finds the default role by id, else the plain role by name, and counts the rights it grants', () => {
    const group = { chat: { id: 'c', type: 'group' } };
    expect(defaultRoleOf(group, roles)?.id).toBe('m');
    expect(defaultRoleOf({ chat: { id: 'c', type: 'group', default_role_id: 'mod' } }, roles)?.id).toBe('mod');
    expect(defaultRoleOf({ chat: { id: 'c', type: 'group', default_role_id: 'gone' } }, roles)?.id).toBe('m');
    expect(defaultRoleOf({ chat: { id: 'c', type: 'channel' } }, roles)).toBeNull();
    // send_messages alone: text and the eight media kinds; downloads are allowed while save_media is absent.
    expect(grantedCount(roles[1])).toBe(10);
    expect(grantedCount(null)).toBe(0);
  });

  it('lists administrators, candidates and the roles to give', () => {
    const members = [
      { user_id: 'o', role: 'owner' },
      { user_id: 'a', role: 'member', custom_role_id: 'mod' },
      { user_id: 'g', role: 'member', custom_role_id: 'gone' },
      { user_id: 'p', role: 'member' },
    ];
    expect(adminsOf(members).map((m) => m.user_id)).toEqual(['o', 'a', 'g']);
    expect(adminCandidates(members).map((m) => m.user_id)).toEqual(['p']);
    expect(members.slice(0, 3).map((m) => adminRoleLabel(m, roles))).toEqual(['Владелец', 'Модератор', 'Админ']);
    expect(assignableRoles(roles).map((r) => r.id)).toEqual(['mod']);
  });
});

describe('permission editors', () => {
  it('counts thirteen rights at most, and turning one off never raises the count', () => {
    const all = writeMemberSwitches({}, { ...MEMBER_SWITCHES_BEFORE_LOAD, profile: true }, false);
    const full = grantedCount({ id: 'm', name: 'Участник', is_system: false, permissions: all });
    expect(full).toBe(13);
    const before = readMemberSwitches(all);
    const cases: ReadonlyArray<readonly [string, Partial<typeof before>, number]> = [
      ['text', { text: false }, 12],
      ['photos', { media: { ...before.media, send_photos: false } }, 12],
      ['invite', { invite: false }, 12],
      ['pin', { pin: false }, 12],
      ['profile', { profile: false }, 12],
      ['downloads blocked', { blockDownloads: true }, 12],
      ['screenshots blocked', { blockScreenshots: true }, 13],
    ];
    for (const [name, change, want] of cases) {
      const permissions = writeMemberSwitches(all, { ...before, ...change }, false);
      expect(grantedCount({ id: 'm', name: 'Участник', is_system: false, permissions }), name).toBe(want);
    }
  });

  it('opens a role with the new-role values under its own keys', () => {
    expect(roleForm({ send_messages: false })).toMatchObject({ send_messages: false, start_calls: true, ban_members: false, color: '#3b82f6' });
  });

  it('reads send_messages alone as every sending switch on, and the media switch off writes send_media false', () => {
    const read = readMemberSwitches({ send_messages: true });
    expect(read.text).toBe(true);
    expect(mediaOnCount(read)).toBe(8);
    const off = { ...read, media: Object.fromEntries(Object.keys(read.media).map((k) => [k, false])) };
    const written = writeMemberSwitches({ send_messages: true, color: '#ef4444', delete_chat: true }, off, false);
    expect(written).toMatchObject({ send_media: false, send_messages: true, send_text: true, send_photos: false, color: '#ef4444', delete_chat: true });
  });

  it.each<[string, Partial<typeof MEMBER_SWITCHES_BEFORE_LOAD>, boolean, Record<string, boolean>]>([
    ['links alone do not make a sender', { text: false, media: { send_links: true } }, false, { send_messages: false, send_links: true }],
    ['a channel never sends', {}, true, { send_messages: false, send_text: true }],
    ['blocking downloads clears save_media', { blockDownloads: true }, false, { save_media: false }],
    ['downloads allowed keep save_media', { blockDownloads: false }, false, { save_media: true }],
    ['the profile switch writes all four change flags', { profile: true }, false, { change_title: true, change_username: true }],
  ])('%s', (_name, patch, channel, expected) => {
    const base = { ...MEMBER_SWITCHES_BEFORE_LOAD, ...patch };
    const switches = patch.media ? { ...base, media: { ...Object.fromEntries(Object.keys(MEMBER_SWITCHES_BEFORE_LOAD.media).map((k) => [k, false])), ...patch.media } } : base;
    expect(writeMemberSwitches({}, switches, channel)).toMatchObject(expected);
  });

  it('reads the download and screenshot flags only when exactly set', () => {
    expect(readMemberSwitches({ save_media: false, block_screenshots: true })).toMatchObject({ blockDownloads: true, blockScreenshots: true });
    expect(readMemberSwitches({ save_media: 'no' as never })).toMatchObject({ blockDownloads: false, text: false });
  });
});
