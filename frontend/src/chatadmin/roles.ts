// Roles of a group or channel as the administration screens read them: the role list, the default role, admins and colours.
import { isRecord, type ChatMember, type ChatSummary } from '../core/model';
import { grantedRights } from './permissionForms';

export type PermissionFlags = Readonly<Record<string, boolean | string>>;

export interface AdminRole {
  readonly id: string;
  readonly name: string;
  readonly is_system: boolean;
  readonly permissions: PermissionFlags;
}

/** The roles of a list_chat_roles reply: each needs a text id; a missing name reads as empty, bad permissions as none. */
export function readRoles(reply: unknown): AdminRole[] {
  const list = isRecord(reply) && Array.isArray(reply.roles) ? reply.roles : [];
  return list.flatMap((r): AdminRole[] => {
    if (!isRecord(r) || typeof r.id !== 'string' || r.id === '') return [];
    const permissions: Record<string, boolean | string> = {};
    if (isRecord(r.permissions)) {
      for (const [k, v] of Object.entries(r.permissions)) if (typeof v === 'boolean' || (k === 'color' && typeof v === 'string')) permissions[k] = v;
    }
    return [{ id: r.id, name: typeof r.name === 'string' ? r.name : '', is_system: r.is_system === true, permissions }];
  });
}

/** The members of a chat_members reply that name a user. */
export function readMembers(reply: unknown): ChatMember[] {
  const list = isRecord(reply) && Array.isArray(reply.members) ? reply.members : [];
  return list.filter((m): m is ChatMember => isRecord(m) && typeof m.user_id === 'string' && m.user_id !== '');
}

export const PLAIN_ROLE_NAMES = ['Участник', 'Подписчик'];
export const plainRoleName = (chatType: unknown) => (chatType === 'channel' ? 'Подписчик' : 'Участник');

/** The chat's default role, or the plain member role by name when the chat names none (or names a missing one). */
export function defaultRoleOf(summary: ChatSummary | null, roles: readonly AdminRole[]): AdminRole | null {
  const id = summary?.chat.default_role_id;
  return roles.find((r) => r.id === id) ?? roles.find((r) => r.name === plainRoleName(summary?.chat.type)) ?? null;
}

export const grantedCount = (role: AdminRole | null) => (role ? grantedRights(role.permissions) : 0);

export const isChatOwner = (members: readonly ChatMember[], userId: string | undefined) =>
  userId !== undefined && userId !== '' && members.some((m) => m.user_id === userId && m.role === 'owner');

const holdsCustomRole = (m: ChatMember) => typeof m.custom_role_id === 'string' && m.custom_role_id !== '';
export const isAdministrator = (m: ChatMember) => m.role === 'owner' || holdsCustomRole(m);
export const adminsOf = (members: readonly ChatMember[]) => members.filter(isAdministrator);
export const adminCandidates = (members: readonly ChatMember[]) => members.filter((m) => m.role !== 'owner' && !holdsCustomRole(m));
export const assignableRoles = (roles: readonly AdminRole[]) => roles.filter((r) => !r.is_system && !PLAIN_ROLE_NAMES.includes(r.name));

export function adminRoleLabel(member: ChatMember, roles: readonly AdminRole[]): string {
  if (member.role === 'owner') return 'Владелец';
  return roles.find((r) => r.id === member.custom_role_id)?.name || 'Админ';
}

export const ROLE_COLORS: ReadonlyArray<readonly [string, string]> = [
  ['#ef4444', 'Красный'],
  ['#22c55e', 'Зеленый'],
  ['#3b82f6', 'Синий'],
  ['#a855f7', 'Фиолетовый'],
  ['#f59e0b', 'Желтый'],
];

/** A role's colour when it is a colour (hex form); otherwise none, and the caller shows the muted text colour. */
export function roleColor(role: AdminRole): string | null {
  const c = role.permissions.color;
  return typeof c === 'string' && /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(c) ? c : null;
}
