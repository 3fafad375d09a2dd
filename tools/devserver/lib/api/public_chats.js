// Chats reached from outside the chat list: public chats by name and by
// search, invite links (renew, preview, join), a channel's discussion group
// and bot button callbacks. Literal paths come before "/chats/:id".
import { randomBytes } from 'node:crypto';
import { chatMembers, chatSummary, memberRoom, touchChat } from '../domain/chats.js';
import { can } from '../domain/roles.js';
import { field, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';
import { chatByUsername, enterRoom } from './chats.js';
import { chatNotFound, forbidden, inChat, pushSummary } from './chat_access.js';
import { postMessage } from './messages.js';

// The web page sends names as typed; the host sends them cleaned.
function cleanName(name) {
  return name.trim().replace(/^@+/, '').replace(/^tarnivelkos\//i, '').replace(/^@+/, '').trim();
}

// The web page sends pasted invite links as they are; the host sends the bare token.
function cleanToken(token) {
  return token.trim().replace(/\/+$/, '').split('/').at(-1).trim();
}

function isPublic(room) {
  return room.chat.username !== '' && !room.chat.is_private && room.chat.type !== 'direct';
}

function publicView(store, room, userId) {
  return {
    chat: { ...room.chat },
    members: chatMembers(store, room),
    members_count: room.members.size,
    is_member: room.members.has(userId),
    is_banned: room.bans.has(userId),
    ...(room.members.has(userId) ? { summary: chatSummary(store, room, userId) } : {}),
  };
}

function publicChat({ store, account, params }) {
  const room = chatByUsername(store, cleanName(params.name));
  if (!room || !isPublic(room)) return chatNotFound();
  return ok(publicView(store, room, account.user.id));
}

function searchPublic({ store, account, query }) {
  const wanted = cleanName(query.get('query') ?? query.get('q') ?? '').toLowerCase();
  const rooms = [...store.chats.values()].filter((room) => isPublic(room) && wanted !== '' &&
    (room.chat.username.toLowerCase().includes(wanted) || room.chat.title.toLowerCase().includes(wanted)));
  return ok({ chats: rooms.map((room) => publicView(store, room, account.user.id)) });
}

function regenerateInvite(ctx, room) {
  const maxUses = field(ctx.body, 'max_uses') ?? 0;
  const expiresIn = field(ctx.body, 'expires_in') ?? 0;
  if (!Number.isInteger(maxUses) || !Number.isInteger(expiresIn)) return fail(400, 'invalid_input', 'max_uses and expires_in are integers');
  const token = randomBytes(9).toString('base64url');
  room.invite = {
    token,
    url: `${ctx.store.settings.publicUrl}/join/${token}`,
    max_uses: maxUses > 0 ? maxUses : null,
    expires_at: expiresIn > 0 ? new Date(Date.now() + expiresIn * 1000).toISOString() : null,
    uses: 0,
    created_at: nowIso(),
  };
  return ok({ ...room.invite, chat_id: room.chat.id });
}

// The chat of a live invite, or the reason it cannot be used.
function inviteRoom(store, token) {
  const room = [...store.chats.values()].find((r) => r.invite?.token === token);
  if (!room) return { error: fail(404, 'invite_not_found', 'Приглашение не найдено') };
  const { invite } = room;
  if (invite.expires_at && Date.parse(invite.expires_at) <= Date.now()) return { error: fail(410, 'invite_expired', 'Приглашение истекло') };
  if (invite.max_uses && invite.uses >= invite.max_uses) return { error: fail(410, 'invite_used_up', 'Приглашение исчерпано') };
  return { room };
}

function previewInvite({ store, account, params }) {
  const { room, error } = inviteRoom(store, cleanToken(params.token));
  return error ?? ok(publicView(store, room, account.user.id));
}

function joinByInvite(ctx) {
  const { room, error } = inviteRoom(ctx.store, cleanToken(text(ctx.body, 'token') ?? ''));
  if (error) return error;
  if (room.bans.has(ctx.account.user.id)) return fail(403, 'banned', 'Вы были забанены в этом чате');
  if (!room.members.has(ctx.account.user.id)) room.invite.uses += 1;
  return ok(enterRoom(ctx, room));
}

function enableDiscussion(ctx, room) {
  if (room.chat.type !== 'channel') return fail(400, 'not_channel', 'only channels have discussion groups');
  const group = memberRoom(ctx.store, text(ctx.body, 'group_id') ?? '', ctx.account.user.id);
  if (!group || group.chat.type !== 'group') return fail(404, 'group_not_found', 'discussion group not found');
  if (!can(group, ctx.account.user.id, 'manage_settings')) return forbidden();
  room.chat.discussion_group_id = group.chat.id;
  group.discussionChannelId = room.chat.id;
  touchChat(ctx.store, room);
  touchChat(ctx.store, group);
  pushSummary(ctx, room, 'chat.updated');
  return ok(chatSummary(ctx.store, room, ctx.account.user.id));
}

function disableDiscussion(ctx, room) {
  const group = ctx.store.chats.get(room.chat.discussion_group_id ?? '');
  if (group) group.discussionChannelId = null;
  room.chat.discussion_group_id = null;
  touchChat(ctx.store, room);
  pushSummary(ctx, room, 'chat.updated');
  return ok({ ok: true });
}

const MAX_CALLBACK_DATA = 1024;

const isBot = (account) => account?.user.is_bot === true || account?.user.profile_extra?.is_bot === true;

// The bot of a chat with one answers every callback with a message of its own.
function botCallback(ctx, room) {
  const data = text(ctx.body, 'callback_data');
  if (data === undefined) return fail(400, 'invalid_input', 'callback_data is required');
  if (data.length > MAX_CALLBACK_DATA) return fail(400, 'invalid_input', 'callback_data is too long');
  const answer = `Нажата кнопка: ${data}`;
  const botId = [...room.members.keys()].find((id) => id !== ctx.account.user.id && isBot(ctx.store.accounts.get(id)));
  if (botId) postMessage({ ...ctx, account: ctx.store.accounts.get(botId) }, room, { text: answer });
  return ok({ ok: true, chat_id: room.chat.id, message_id: field(ctx.body, 'message_id') ?? null, text: answer });
}

export const publicChatRoutes = [
  { method: 'GET', path: '/chats/public/:name', auth: true, handle: publicChat },
  { method: 'GET', path: '/chats/public-search', auth: true, handle: searchPublic },
  { method: 'GET', path: '/chats/invites/:token', auth: true, handle: previewInvite },
  { method: 'POST', path: '/chats/invites/join', auth: true, handle: joinByInvite },
  { method: 'POST', path: '/chats/:id/invite', auth: true, handle: inChat(regenerateInvite, 'invite_members') },
  { method: 'POST', path: '/chats/:id/discussion', auth: true, handle: inChat(enableDiscussion, 'manage_settings') },
  { method: 'DELETE', path: '/chats/:id/discussion', auth: true, handle: inChat(disableDiscussion, 'manage_settings') },
  { method: 'POST', path: '/chats/:id/bot-callback', auth: true, handle: inChat(botCallback) },
];
