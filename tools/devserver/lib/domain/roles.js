// What a member may do in a chat: owners everything, admins nearly
// everything, members what their custom role (or the chat's default role)
// grants on top of the plain member rights. Channels are read-only for members.
import { newId } from '../store.js';

const OWNER = new Set([
  'send_messages', 'delete_messages', 'pin_messages', 'ban_members', 'mute_members', 'delete_chat', 'change_title',
  'change_description', 'change_avatar', 'change_username', 'manage_settings', 'invite_members', 'assign_roles',
  'manage_roles', 'start_calls', 'join_calls',
]);
const ADMIN = new Set([...OWNER].filter((flag) => flag !== 'manage_roles' && flag !== 'delete_chat'));
const MEMBER = new Set(['send_messages', 'start_calls', 'join_calls']);
// In one-to-one chats both sides have full message rights.
const PEER = new Set(['send_messages', 'delete_messages', 'pin_messages', 'delete_chat', 'start_calls', 'join_calls']);

function customRole(room, member) {
  const roleId = member.role_id ?? room.chat.default_role_id;
  return room.roles.find((role) => role.id === roleId) ?? null;
}

export function can(room, userId, flag) {
  const member = room.members.get(userId);
  if (!member) return false;
  if (['direct', 'secret', 'saved'].includes(room.chat.type)) return PEER.has(flag);
  if (member.role === 'owner') return OWNER.has(flag);
  if (member.role === 'admin') return ADMIN.has(flag);
  const granted = customRole(room, member)?.permissions?.[flag];
  if (typeof granted === 'boolean') return granted;
  return room.chat.type !== 'channel' && MEMBER.has(flag);
}

// Permissions are kept as the client sent them: an object of flags, or anything else as {}.
export function newRole(name, permissions) {
  const flags = permissions && typeof permissions === 'object' && !Array.isArray(permissions) ? permissions : {};
  return { id: newId('r'), name, is_system: false, permissions: flags };
}

// A new group or channel: the owner's role, which nobody edits, and the plain role new members get.
export function startingRoles(type) {
  const owner = { ...newRole('Создатель', Object.fromEntries([...OWNER].map((flag) => [flag, true]))), is_system: true };
  const plainFlags = type === 'channel' ? {} : Object.fromEntries([...MEMBER].map((flag) => [flag, true]));
  return [owner, newRole(type === 'channel' ? 'Подписчик' : 'Участник', plainFlags)];
}
