// Messages of a chat: send (idempotent per sender by client_local_id), page
// the history, edit, delete, forward, read receipts and delivery acks.
import { addMessage, changeEntry, findMessage, historyOf, markChatRead, memberRoom, messageView, removeEntry } from '../domain/chats.js';
import { can } from '../domain/roles.js';
import { field, filledText, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';
import { forbidden, inChat, onMessage, pushMessage, pushToMembers, textProblem } from './chat_access.js';

const DEFAULT_PAGE = 50;
const MAX_PAGE = 200;

// Creates a message and pushes it as message.new; answers its entry.
export function postMessage(ctx, room, fields) {
  const entry = addMessage(ctx.store, room, ctx.account.user.id, fields);
  pushMessage(ctx, room, entry, 'message.new');
  return entry;
}

function send(ctx, room) {
  const { store, account, body } = ctx;
  const userId = account.user.id;
  const localId = filledText(body, 'client_local_id');
  const key = localId && `${userId}\u0000${localId}`;
  const earlier = key && store.messagesBySenderLocalId.get(key);
  if (earlier) return ok(messageView(earlier, userId));
  if (!can(room, userId, 'send_messages')) return forbidden();
  const problem = textProblem(field(body, 'text'));
  if (problem) return problem;
  const replyToId = filledText(body, 'reply_to_id') ?? null;
  if (replyToId && !findMessage(room, replyToId)) return fail(400, 'reply_not_found', 'replied message not found');
  const entry = postMessage(ctx, room, { text: field(body, 'text'), reply_to_id: replyToId, local_id: localId });
  if (key) store.messagesBySenderLocalId.set(key, entry);
  if (store.sendAckOnly) return ok({ ok: true });
  return ok(messageView(entry, userId), 201);
}

function pageLimit(raw) {
  if (raw === null || raw === '') return DEFAULT_PAGE;
  const limit = Number(raw);
  return Number.isInteger(limit) && limit >= 0 ? Math.min(Math.max(limit, 1), MAX_PAGE) : null;
}

// `before` is a message id (the host) or a creation time (the web page's older pages).
export function pageBefore(entries, before) {
  if (before === null) return entries;
  const at = entries.findIndex((e) => e.message.id === before);
  if (at >= 0) return entries.slice(0, at);
  return entries.filter((e) => e.message.created_at < before);
}

export function pageOf(entries, query, viewerId) {
  const limit = pageLimit(query.get('limit'));
  if (limit === null) return fail(400, 'invalid_input', 'limit must be a whole number >= 0');
  const older = pageBefore(entries, query.get('before'));
  const page = older.slice(Math.max(0, older.length - limit));
  return ok({ messages: page.map((e) => messageView(e, viewerId)), has_more: older.length > page.length });
}

function listMessages({ account, query }, room) {
  return pageOf(historyOf(room), query, account.user.id);
}

function edit(ctx, room, entry) {
  if (entry.message.sender_id !== ctx.account.user.id) return forbidden();
  const problem = textProblem(field(ctx.body, 'text'));
  if (problem) return problem;
  changeEntry(ctx.store, room, entry, { text: field(ctx.body, 'text'), edited_at: nowIso() });
  pushMessage(ctx, room, entry, 'message.edited');
  return ok(messageView(entry, ctx.account.user.id));
}

function remove(ctx, room, entry) {
  const userId = ctx.account.user.id;
  if (entry.message.sender_id !== userId && !can(room, userId, 'delete_messages')) return forbidden();
  const wasPinned = room.pins.some((pin) => pin.message_id === entry.message.id);
  removeEntry(ctx.store, room, entry);
  pushToMembers(ctx, room, 'message.deleted', { id: entry.message.id, chat_id: room.chat.id });
  if (wasPinned) pushToMembers(ctx, room, 'chat.pins.updated', { chat_id: room.chat.id, pins: room.pins });
  return ok({ ok: true });
}

function markRead(ctx, room) {
  const lastId = text(ctx.body, 'last_read_message_id') ?? null;
  if (lastId !== null && !findMessage(room, lastId)) return fail(404, 'not_found', 'Сообщение не найдено');
  const messageIds = markChatRead(ctx.store, room, ctx.account.user.id, lastId);
  if (messageIds.length > 0) {
    pushToMembers(ctx, room, 'message.read', { chat_id: room.chat.id, message_ids: messageIds, reader_id: ctx.account.user.id });
  }
  return ok({ ok: true, read: messageIds.length });
}

// The first delivery tells the sender, so their message shows its double tick.
function delivered(ctx, room, entry) {
  const { message } = entry;
  if (message.sender_id === ctx.account.user.id || message.delivered_at) return ok({ ok: true });
  message.delivered_at = nowIso();
  if (message.send_status === 'sent') message.send_status = 'delivered';
  pushToMembers(ctx, room, 'message.status', { chat_id: room.chat.id, message_id: message.id, send_status: message.send_status }, [message.sender_id]);
  return ok({ ok: true });
}

function forwardTargets(ctx) {
  const chatIds = field(ctx.body, 'chat_ids');
  if (!Array.isArray(chatIds) || !chatIds.every((id) => typeof id === 'string')) return { error: fail(400, 'invalid_input', 'chat_ids must be a list of chat ids') };
  const rooms = chatIds.map((id) => memberRoom(ctx.store, id, ctx.account.user.id));
  if (rooms.some((room) => !room)) return { error: fail(404, 'chat_not_found', 'Чат не найден') };
  if (rooms.some((room) => !can(room, ctx.account.user.id, 'send_messages'))) return { error: forbidden() };
  return { rooms };
}

// An author may keep others from forwarding their messages in their synced settings.
function forwardingBanned(account) {
  const settings = account?.settings ?? {};
  return settings.allow_forwarding === false || settings.extra?.allow_forwarding === false;
}

function forward(ctx, _room, entry) {
  const { rooms, error } = forwardTargets(ctx);
  if (error) return error;
  const comment = text(ctx.body, 'text');
  const hide = field(ctx.body, 'hide_sender') === true;
  const origin = entry.message;
  const author = ctx.store.accounts.get(origin.sender_id);
  if (origin.sender_id !== ctx.account.user.id && forwardingBanned(author)) return fail(403, 'forbidden', 'forbidden');
  const originUser = author?.user;
  const messages = [];
  for (const room of rooms) {
    if (comment && comment.trim() !== '') messages.push(postMessage(ctx, room, { text: comment }));
    messages.push(postMessage(ctx, room, {
      text: origin.text,
      extra: {
        forwarded_from_id: origin.id,
        forward_hide_sender: hide,
        forward_origin_sender_id: hide ? null : origin.sender_id,
        forward_origin_username: hide ? null : originUser?.username ?? null,
      },
    }));
  }
  return ok({ messages: messages.map((e) => messageView(e, ctx.account.user.id)) }, 201);
}

export const messageRoutes = [
  { method: 'GET', path: '/chats/:id/messages', auth: true, handle: inChat(listMessages) },
  { method: 'POST', path: '/chats/:id/messages', auth: true, handle: inChat(send) },
  { method: 'POST', path: '/chats/:id/read', auth: true, handle: inChat(markRead) },
  { method: 'PATCH', path: '/messages/:id', auth: true, handle: onMessage(edit) },
  { method: 'DELETE', path: '/messages/:id', auth: true, handle: onMessage(remove) },
  { method: 'POST', path: '/messages/:id/delivered', auth: true, handle: onMessage(delivered) },
  { method: 'POST', path: '/messages/:id/forward', auth: true, handle: onMessage(forward) },
];
