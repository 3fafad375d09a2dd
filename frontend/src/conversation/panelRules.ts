// The chat profile panel's rules: who may do what, the member list and its labels, the member sheet.
import type { ChatPermissions, ChatRole } from '../core/chats';
import type { ChatMember, ChatSummary } from '../core/model';
import { displayName } from '../core/messages';

export const MEMBERS_SHOWN = 8;

export interface PanelRights {
  readonly canManageSettings: boolean;
  readonly canAssignRoles: boolean;
  readonly canBan: boolean;
  readonly canDeleteChat: boolean;
}

export function panelRights(perms: ChatPermissions, chatType: string): PanelRights {
  const p = perms as Readonly<Record<string, unknown>>;
  return {
    canManageSettings: p.manage_settings === true,
    canAssignRoles: p.assign_roles === true || p.manage_roles === true,
    canBan: p.ban_members === true,
    canDeleteChat: p.delete_chat === true && chatType !== 'direct',
  };
}

const customRole = (member: ChatMember, roles: readonly ChatRole[]) =>
  member.custom_role_id ? roles.find((r) => r.id === member.custom_role_id) : undefined;

export function roleLabel(member: ChatMember, roles: readonly ChatRole[], chatType: string): string {
  const custom = customRole(member, roles);
  if (custom?.name) return custom.name;
  if (member.role === 'owner') return 'Создатель';
  if (member.role === 'admin') return 'Модератор';
  return chatType === 'channel' ? 'Подписчик' : 'Участник';
}

// Only plain colour forms: a role's colour lands in a style attribute.
const CSS_COLOR = /^(?:#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})|(?:rgb|hsl)a?\([\d\s.,%]+\))$/iu;

/** A role's own colour when it is one; anything else falls back to the muted text colour. */
export function roleColor(role: ChatRole | undefined): string {
  const color = (role?.permissions as Readonly<Record<string, unknown>> | undefined)?.color;
  return typeof color === 'string' && CSS_COLOR.test(color.trim()) ? color.trim() : 'var(--text-muted)';
}

export const memberRoleColor = (member: ChatMember, roles: readonly ChatRole[]) => roleColor(customRole(member, roles));

export const memberName = (member: ChatMember) => (member.user ? displayName(member.user) : '') || 'Участник';

export interface MemberFilter {
  readonly query: string;
  readonly showAll: boolean;
  readonly roles: readonly ChatRole[];
  readonly chatType: string;
}

export function filterMembers(members: readonly ChatMember[], f: MemberFilter): ChatMember[] {
  const q = f.query.trim().toLowerCase();
  if (!q) return f.showAll ? [...members] : members.slice(0, MEMBERS_SHOWN);
  return members.filter((m) =>
    [memberName(m), m.user?.username ?? '', roleLabel(m, f.roles, f.chatType)].some((t) => t.toLowerCase().includes(q)),
  );
}

export const showMoreVisible = (total: number, f: MemberFilter) => total > MEMBERS_SHOWN && !f.showAll && f.query.trim() === '';

export interface MemberActions {
  readonly profile: boolean;
  readonly changeRole: boolean;
  readonly ban: boolean;
}

/** What the member sheet offers for one member. */
export function memberActions(member: ChatMember, rights: PanelRights, currentUserId: string): MemberActions {
  const owner = member.role === 'owner';
  return {
    profile: Boolean(member.user),
    changeRole: rights.canAssignRoles && !owner,
    ban: rights.canBan && !owner && member.user_id !== currentUserId,
  };
}

export const memberCount = (summary: ChatSummary | null, members: readonly ChatMember[]) =>
  members.length || Number(summary?.chat.members_count ?? 0);
