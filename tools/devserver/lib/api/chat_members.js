// Administration of groups and channels: custom roles, role assignment,
// the member list and bans. Each change is pushed so open screens refresh.
import { chatMembers, touchChat } from '../domain/chats.js';
import { newRole } from '../domain/roles.js';
import { field, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';
import { forbidden, inChat, pushSummary, pushToMembers } from './chat_access.js';

function rolesChanged(ctx, room) {
  touchChat(ctx.store, room);
  pushToMembers(ctx, room, 'roles.updated', { chat_id: room.chat.id });
}

function findRole(room, roleId) {
  return room.roles.find((role) => role.id === roleId) ?? null;
}

const roleNotFound = () => fail(404, 'role_not_found', 'Роль не найдена');

function roleFields(body) {
  const name = text(body, 'name');
  if (name === undefined) return { error: fail(400, 'invalid_input', 'name is required') };
  return { name, permissions: body?.permissions ?? null };
}

function createRole(ctx, room) {
  const { name, permissions, error } = roleFields(ctx.body);
  if (error) return error;
  const role = newRole(name, permissions);
  room.roles.push(role);
  rolesChanged(ctx, room);
  return ok(role, 201);
}

function updateRole(ctx, room) {
  const role = findRole(room, ctx.params.roleId);
  if (!role) return roleNotFound();
  const { name, permissions, error } = roleFields(ctx.body);
  if (error) return error;
  Object.assign(role, { name, permissions: newRole(name, permissions).permissions });
  rolesChanged(ctx, room);
  return ok(role);
}

function deleteRole(ctx, room) {
  const role = findRole(room, ctx.params.roleId);
  if (!role) return roleNotFound();
  room.roles.splice(room.roles.indexOf(role), 1);
  for (const member of room.members.values()) if (member.role_id === role.id) member.role_id = null;
  if (room.chat.default_role_id === role.id) room.chat.default_role_id = null;
  rolesChanged(ctx, room);
  return ok({ ok: true });
}

function assignRole(ctx, room) {
  const member = room.members.get(ctx.params.userId);
  if (!member) return fail(404, 'member_not_found', 'Участник не найден');
  const roleId = field(ctx.body, 'role_id') ?? null;
  if (roleId !== null && !findRole(room, roleId)) return roleNotFound();
  if (member.role === 'owner') return forbidden();
  member.role_id = roleId;
  rolesChanged(ctx, room);
  return ok(chatMembers(ctx.store, room).find((m) => m.user_id === ctx.params.userId));
}

function banMember(ctx, room) {
  const userId = ctx.params.userId;
  const member = room.members.get(userId);
  if (member?.role === 'owner' || userId === ctx.account.user.id) return forbidden();
  const reason = field(ctx.body, 'reason') ?? null;
  room.bans.set(userId, { user_id: userId, reason, banned_by: ctx.account.user.id, banned_at: nowIso() });
  room.members.delete(userId);
  touchChat(ctx.store, room);
  ctx.hub.pushToUsers([userId], { type: 'chat.banned', payload: { chat_id: room.chat.id, type: room.chat.type } });
  pushSummary(ctx, room, 'chat.updated');
  return ok({ ok: true });
}

export const chatMemberRoutes = [
  { method: 'GET', path: '/chats/:id/roles', auth: true, handle: inChat((_ctx, room) => ok({ roles: room.roles })) },
  { method: 'POST', path: '/chats/:id/roles', auth: true, handle: inChat(createRole, 'manage_roles') },
  { method: 'PATCH', path: '/chats/:id/roles/:roleId', auth: true, handle: inChat(updateRole, 'manage_roles') },
  { method: 'DELETE', path: '/chats/:id/roles/:roleId', auth: true, handle: inChat(deleteRole, 'manage_roles') },
  { method: 'PATCH', path: '/chats/:id/members/:userId/role', auth: true, handle: inChat(assignRole, 'assign_roles') },
  { method: 'GET', path: '/chats/:id/members', auth: true, handle: inChat((ctx, room) => ok({ members: chatMembers(ctx.store, room) })) },
  { method: 'POST', path: '/chats/:id/members/:userId/ban', auth: true, handle: inChat(banMember, 'ban_members') },
];
