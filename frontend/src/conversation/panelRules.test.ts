import { describe, expect, it } from 'vitest';
import type { ChatRole } from '../core/chats';
import type { ChatMember } from '../core/model';
import { filterMembers, memberActions, panelRights, roleColor, roleLabel, showMoreVisible } from './panelRules';

const roles: ChatRole[] = [
  { id: 'r1', name: 'Редактор', permissions: { color: '#22c55e' } as never },
  { id: 'r2', name: 'Злой', permissions: { color: 'red; background: url(x)' } as never },
];
const member = (id: string, role = 'member', extra: Partial<ChatMember> = {}): ChatMember => ({
  user_id: id,
  role,
  user: { id, username: `user${id}`, first_name: `Имя${id}` },
  ...extra,
});
const twelve = [member('0', 'owner'), member('1', 'admin'), ...Array.from({ length: 10 }, (_, i) => member(String(i + 2)))];

describe('member list', () => {
  it('shows eight until asked for more; a query searches everyone, by name, user name or role label', () => {
    const f = { query: '', showAll: false, roles, chatType: 'group' };
    expect(filterMembers(twelve, f)).toHaveLength(8);
    expect(showMoreVisible(twelve.length, f)).toBe(true);
    expect(filterMembers(twelve, { ...f, showAll: true })).toHaveLength(12);
    expect(filterMembers(twelve, { ...f, query: ' модератор ' }).map((m) => m.user_id)).toEqual(['1']);
    expect(filterMembers(twelve, { ...f, query: 'USER11' }).map((m) => m.user_id)).toEqual(['11']);
    expect(showMoreVisible(twelve.length, { ...f, query: 'x' })).toBe(false);
    expect(filterMembers([{ user_id: 'ghost' }], { ...f, query: 'участник' })).toHaveLength(1);
  });

  it.each<[string, ChatMember, string, string]>([
    ['a custom role', member('a', 'member', { custom_role_id: 'r1' }), 'group', 'Редактор'],
    ['an unknown custom role falls back', member('a', 'admin', { custom_role_id: 'gone' }), 'group', 'Модератор'],
    ['the owner', member('a', 'owner'), 'channel', 'Создатель'],
    ['a channel subscriber', member('a'), 'channel', 'Подписчик'],
    ['a group member', member('a'), 'group', 'Участник'],
  ])('labels %s', (_name, m, chatType, label) => {
    expect(roleLabel(m, roles, chatType)).toBe(label);
  });

  it('takes only real colours from roles', () => {
    expect(roleColor(roles[0])).toBe('#22c55e');
    expect(roleColor(roles[1])).toBe('var(--text-muted)');
    expect(roleColor(undefined)).toBe('var(--text-muted)');
  });
});

describe('member sheet', () => {
  const all = panelRights({ assign_roles: true, ban_members: true, delete_chat: true, manage_settings: true }, 'group');
  it.each<[string, ChatMember, ReturnType<typeof panelRights>, { profile: boolean; changeRole: boolean; ban: boolean }]>([
    ['a member, by an admin', member('x'), all, { profile: true, changeRole: true, ban: true }],
    ['the owner', member('o', 'owner'), all, { profile: true, changeRole: false, ban: false }],
    ['the user themself', member('me'), all, { profile: true, changeRole: true, ban: false }],
    ['a member without a user record', { user_id: 'z', role: 'member' }, all, { profile: false, changeRole: true, ban: true }],
    ['by a plain member', member('x'), panelRights({}, 'group'), { profile: true, changeRole: false, ban: false }],
  ])('%s', (_name, m, rights, expected) => {
    expect(memberActions(m, rights, 'me')).toEqual(expected);
  });

  it('lets manage_roles assign roles too, and never deletes a direct chat', () => {
    expect(panelRights({ manage_roles: true }, 'group').canAssignRoles).toBe(true);
    expect(panelRights({ delete_chat: true }, 'direct').canDeleteChat).toBe(false);
  });
});
