// Chat records: list, read, create (direct, group, channel, secret), change,
// delete, join, leave and hide chats, and each member's own preferences.
// Literal paths come before "/chats/:id" in the route table.
import { addMember, chatSummary, createChat, memberIdsOf, roomsOf, touchChat } from '../domain/chats.js';
import { can, startingRoles } from '../domain/roles.js';
import { findAccount } from '../domain/users.js';
import { field, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';
import { chatNotFound, forbidden, inChat, pushSummary, pushToMembers } from './chat_access.js';

const PUBLIC_NAME = /^[A-Za-z0-9_]{3,32}$/;

export function chatByUsername(store, username) {
  const wanted = username.toLowerCase();
  return [...store.chats.values()].find((room) => room.chat.username !== '' && room.chat.username.toLowerCase() === wanted) ?? null;
}

function usernameProblem(store, username, room = null) {
  if (username === '') return null;
  if (!PUBLIC_NAME.test(username)) return fail(400, 'invalid_username', 'username must be 3-32 letters, digits or "_"');
  const owner = chatByUsername(store, username);
  return owner && owner !== room ? fail(409, 'username_taken', 'username is taken') : null;
}

function visibleRooms(store, userId) {
  return roomsOf(store, userId).filter((room) => !room.members.get(userId).prefs.hidden_at);
}

function listChats({ store, account }) {
  const userId = account.user.id;
  return ok({ chats: visibleRooms(store, userId).map((room) => chatSummary(store, room, userId)) });
}

function created(ctx, room) {
  pushSummary(ctx, room, 'chat.created');
  return ok(chatSummary(ctx.store, room, ctx.account.user.id), 201);
}

function knownUserIds(store, ids) {
  return Array.isArray(ids) && ids.every((id) => typeof id === 'string' && findAccount(store, id));
}

function createDirect(ctx) {
  const { store, account, body } = ctx;
  const peerId = text(body, 'user_id');
  if (!peerId || !store.accounts.has(peerId)) return fail(404, 'user_not_found', 'Пользователь не найден');
  const existing = roomsOf(store, account.user.id).find((room) => room.chat.type === 'direct' && room.members.has(peerId));
  if (existing) return ok(chatSummary(store, existing, account.user.id));
  return created(ctx, createChat(store, { type: 'direct', memberIds: [account.user.id, peerId] }));
}

// Groups and channels: the creator owns them.
function createRoom(type) {
  return (ctx) => {
    const { store, account, body } = ctx;
    const title = text(body, 'title') ?? '';
    if (title.trim() === '') return fail(400, 'invalid_input', 'title is required');
    const username = text(body, 'username') ?? '';
    const problem = usernameProblem(store, username);
    if (problem) return problem;
    const memberIds = field(body, 'member_ids') ?? [];
    if (!knownUserIds(store, memberIds)) return fail(400, 'invalid_input', 'member_ids must name known users');
    const room = createChat(store, {
      type, title, username, description: text(body, 'description') ?? '', avatar_url: text(body, 'avatar_url') ?? '',
      memberIds: [...new Set([account.user.id, ...memberIds])],
    });
    room.roles = startingRoles(type);
    room.chat.default_role_id = room.roles[1].id;
    return created(ctx, room);
  };
}

function createSecret(ctx) {
  const { store, account, body } = ctx;
  const peerId = text(body, 'user_id');
  if (!peerId || !store.accounts.has(peerId)) return fail(404, 'user_not_found', 'Пользователь не найден');
  const room = createChat(store, { type: 'secret', memberIds: [account.user.id, peerId] });
  room.secret = {
    status: 'pending', initiator_id: account.user.id, responder_id: peerId,
    initiator_public_key: text(body, 'public_key') ?? '', responder_public_key: '',
  };
  return created(ctx, room);
}

// The invited side accepts with its key; either side may end a request that is still pending.
function secretAnswer(state) {
  return inChat((ctx, room) => {
    const { secret } = room;
    if (room.chat.type !== 'secret' || !secret) return fail(400, 'not_secret_chat', 'not a secret chat');
    const userId = ctx.account.user.id;
    if (state === 'active' && userId !== secret.responder_id) return forbidden();
    if (state === 'active') {
      const key = text(ctx.body, 'public_key') ?? '';
      if (key === '') return fail(400, 'invalid_input', 'public_key is required');
      secret.responder_public_key = key;
    }
    secret.status = state;
    touchChat(ctx.store, room);
    pushSummary(ctx, room, 'secret_chat.updated');
    return state === 'active' ? ok(chatSummary(ctx.store, room, userId)) : ok({ ok: true });
  });
}

const CHAT_FIELDS = [
  ['title', 'change_title', 'string'], ['username', 'change_username', 'string'], ['description', 'change_description', 'string'],
  ['avatar_url', 'change_avatar', 'string'], ['is_private', 'manage_settings', 'boolean'],
  ['default_role_id', 'manage_roles', 'string'], ['calls_enabled', 'manage_settings', 'boolean'],
];

// Null or absent members stay as they are.
function updateChat(ctx, room) {
  const { store, account, body } = ctx;
  const changes = {};
  for (const [key, flag, type] of CHAT_FIELDS) {
    const value = field(body, key);
    if (value === undefined) continue;
    if (typeof value !== type) return fail(400, 'invalid_input', `${key} must be a ${type}`);
    if (!can(room, account.user.id, flag)) return forbidden();
    changes[key] = value;
  }
  if (changes.username !== undefined) {
    const problem = usernameProblem(store, changes.username, room);
    if (problem) return problem;
  }
  if (changes.default_role_id !== undefined && !room.roles.some((r) => r.id === changes.default_role_id)) {
    return fail(404, 'role_not_found', 'no such role');
  }
  Object.assign(room.chat, changes);
  touchChat(store, room);
  pushSummary(ctx, room, 'chat.updated');
  return ok(chatSummary(store, room, account.user.id));
}

function deleteChat(ctx, room) {
  ctx.store.chats.delete(room.chat.id);
  pushToMembers(ctx, room, 'chat.deleted', { chat_id: room.chat.id });
  return ok({ ok: true });
}

function joinChat(ctx) {
  const { store, account, params } = ctx;
  const room = store.chats.get(params.id);
  if (!room || (room.chat.is_private && !room.members.has(account.user.id))) return chatNotFound();
  if (room.bans.has(account.user.id)) return fail(403, 'banned', 'Вы были забанены в этом чате');
  return ok(enterRoom(ctx, room));
}

// Adds the caller (once) and tells the others.
export function enterRoom(ctx, room) {
  const userId = ctx.account.user.id;
  const isNew = !room.members.has(userId);
  addMember(room, userId).prefs.hidden_at = null;
  if (isNew) {
    touchChat(ctx.store, room);
    pushSummary(ctx, room, 'chat.updated', memberIdsOf(room).filter((id) => id !== userId));
    pushSummary(ctx, room, 'chat.created', [userId]);
  }
  return chatSummary(ctx.store, room, userId);
}

function chatSettings({ store, account }, room) {
  const { chat } = room;
  const invite = can(room, account.user.id, 'invite_members') ? room.invite : null;
  return ok({
    chat_id: chat.id, is_private: chat.is_private, username: chat.username, calls_enabled: chat.calls_enabled,
    default_role_id: chat.default_role_id, discussion_group_id: chat.discussion_group_id,
    invite, summary: chatSummary(store, room, account.user.id), invite_link: invite,
  });
}

function flagTime(value, current) {
  if (value === undefined) return current;
  return value === true ? current ?? nowIso() : null;
}

function updatePreferences(ctx, room) {
  const { store, account, body } = ctx;
  const prefs = room.members.get(account.user.id).prefs;
  prefs.pinned_at = flagTime(field(body, 'pinned'), prefs.pinned_at);
  prefs.archived_at = flagTime(field(body, 'archived'), prefs.archived_at);
  const muted = field(body, 'muted');
  if (typeof muted === 'boolean') prefs.muted = muted;
  const mutedUntil = field(body, 'muted_until');
  if (typeof mutedUntil === 'string') prefs.muted_until = mutedUntil === '' ? null : mutedUntil;
  pushSummary(ctx, room, 'chat.updated', [account.user.id]);
  return ok(chatSummary(store, room, account.user.id));
}

function leaveChat(ctx, room) {
  const userId = ctx.account.user.id;
  room.members.delete(userId);
  touchChat(ctx.store, room);
  pushSummary(ctx, room, 'chat.updated');
  ctx.hub.pushToUsers([userId], { type: 'chat.deleted', payload: { chat_id: room.chat.id } });
  return ok({ ok: true });
}

function hideForMe(ctx, room) {
  room.members.get(ctx.account.user.id).prefs.hidden_at = nowIso();
  ctx.hub.pushToUsers([ctx.account.user.id], { type: 'chat.deleted', payload: { chat_id: room.chat.id } });
  return ok({ ok: true });
}

function usernameAvailable({ store, query }) {
  const username = query.get('username') ?? '';
  return ok({ username, available: PUBLIC_NAME.test(username) && !chatByUsername(store, username) });
}

function botKeyboard(_ctx, room) {
  return ok({ chat_id: room.chat.id, keyboard: room.botKeyboard });
}

// A member banned from the chat is told so, not that the chat is missing.
function bannedOr(handle) {
  return (ctx) => {
    const room = ctx.store.chats.get(ctx.params.id);
    if (room?.bans.has(ctx.account.user.id)) return fail(403, 'banned', 'Вы были забанены в этом чате');
    return handle(ctx);
  };
}

export const chatRoutes = [
  { method: 'GET', path: '/chats', auth: true, handle: listChats },
  { method: 'GET', path: '/chats/username-available', auth: true, handle: usernameAvailable },
  { method: 'POST', path: '/chats/direct', auth: true, handle: createDirect },
  { method: 'POST', path: '/chats/group', auth: true, handle: createRoom('group') },
  { method: 'POST', path: '/chats/channel', auth: true, handle: createRoom('channel') },
  { method: 'POST', path: '/chats/secret', auth: true, handle: createSecret },
  { method: 'GET', path: '/chats/:id', auth: true, handle: bannedOr(inChat((ctx, room) => ok(chatSummary(ctx.store, room, ctx.account.user.id)))) },
  { method: 'PATCH', path: '/chats/:id', auth: true, handle: inChat(updateChat) },
  { method: 'DELETE', path: '/chats/:id', auth: true, handle: inChat(deleteChat, 'delete_chat') },
  { method: 'POST', path: '/chats/:id/secret/accept', auth: true, handle: secretAnswer('active') },
  { method: 'POST', path: '/chats/:id/secret/decline', auth: true, handle: secretAnswer('declined') },
  { method: 'POST', path: '/chats/:id/join', auth: true, handle: joinChat },
  { method: 'GET', path: '/chats/:id/settings', auth: true, handle: inChat(chatSettings) },
  { method: 'PATCH', path: '/chats/:id/preferences', auth: true, handle: inChat(updatePreferences) },
  { method: 'POST', path: '/chats/:id/leave', auth: true, handle: inChat(leaveChat) },
  { method: 'DELETE', path: '/chats/:id/me', auth: true, handle: inChat(hideForMe) },
  { method: 'GET', path: '/chats/:id/bot-keyboard', auth: true, handle: inChat(botKeyboard) },
];
