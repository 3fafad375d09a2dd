// The side lists of a chat: pinned messages, a post's comments and the
// messages scheduled for later sending (delivered by a timer when due).
import { addMessage, findEntry, memberRoom, messageView, touchChat } from '../domain/chats.js';
import { can } from '../domain/roles.js';
import { field, filledText } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { newId, nowIso } from '../store.js';
import { forbidden, inChat, messageNotFound, onMessage, pushMessage, pushToMembers, textProblem } from './chat_access.js';
import { pageOf, postMessage } from './messages.js';

// Timers beyond this are not kept; such messages wait in the list.
const MAX_TIMER_MS = 24 * 3600 * 1000;
const MAX_PINS = 5;

function pinsChanged(ctx, room) {
  touchChat(ctx.store, room);
  pushToMembers(ctx, room, 'chat.pins.updated', { chat_id: room.chat.id, pins: room.pins });
  return ok({ chat_id: room.chat.id, pins: room.pins });
}

function listPins({ account }, room) {
  const pins = room.pins.map((pin) => {
    const entry = findEntry(room, pin.message_id);
    return entry ? { ...pin, message: messageView(entry, account.user.id) } : pin;
  });
  return ok({ chat_id: room.chat.id, pins });
}

function pin(ctx, room) {
  const messageId = field(ctx.body, 'message_id');
  if (typeof messageId !== 'string' || !findEntry(room, messageId)) return messageNotFound();
  if (!room.pins.some((p) => p.message_id === messageId)) {
    if (room.pins.length >= MAX_PINS) return fail(409, 'pin_limit_exceeded', 'Можно закрепить не больше 5 сообщений');
    room.pins.push({ message_id: messageId, pinned_by: ctx.account.user.id, pinned_at: nowIso() });
  }
  return pinsChanged(ctx, room);
}

function unpin(ctx, room) {
  const at = room.pins.findIndex((p) => p.message_id === ctx.params.messageId);
  if (at < 0) return fail(404, 'not_pinned', 'Сообщение не закреплено');
  room.pins.splice(at, 1);
  return pinsChanged(ctx, room);
}

// A channel with a discussion group keeps its posts' comments there, where the group's members read them.
function commentRoom(store, room) {
  const group = room.chat.discussion_group_id ? store.chats.get(room.chat.discussion_group_id) : null;
  return group ?? room;
}

function listComments({ store, account, query }, room, root) {
  const comments = commentRoom(store, room).messages.filter((e) => e.message.comment_root_id === root.message.id);
  return pageOf(comments, query, account.user.id);
}

function comment(ctx, room, root) {
  if (root.message.comment_root_id) return fail(400, 'invalid_input', 'comments have no comments');
  const problem = textProblem(field(ctx.body, 'text'));
  if (problem) return problem;
  const home = commentRoom(ctx.store, room);
  const entry = addMessage(ctx.store, home, ctx.account.user.id, { text: field(ctx.body, 'text'), extra: { comment_root_id: root.message.id } });
  root.message.comments_count += 1;
  const counts = { chat_id: room.chat.id, message_id: root.message.id, comments_count: root.message.comments_count };
  // Comments reach the post's readers as comment events; in a discussion group they are its messages too.
  pushToMembers(ctx, room, 'message.comment.new', { ...counts, comment: messageView(entry, ctx.account.user.id) });
  pushToMembers(ctx, room, 'message.comments_count', counts);
  if (home !== room) pushMessage(ctx, home, entry, 'message.new');
  return ok(messageView(entry, ctx.account.user.id), 201);
}

// Posts a scheduled message as its sender, unless it was cancelled, its sender left or the state was reset.
function deliver(ctx, roomId, item) {
  const room = memberRoom(ctx.store, roomId, item.sender_id);
  const at = room ? room.scheduled.indexOf(item) : -1;
  if (at < 0) return false;
  room.scheduled.splice(at, 1);
  postMessage({ ...ctx, account: ctx.store.accounts.get(item.sender_id) }, room, { text: item.text, reply_to_id: item.reply_to_id });
  return true;
}

function deliverLater(ctx, roomId, item) {
  const delay = Date.parse(item.send_at) - Date.now();
  if (delay > MAX_TIMER_MS) return;
  const timer = setTimeout(() => deliver(ctx, roomId, item), Math.max(0, delay));
  timer.unref();
}

/** Sends every message scheduled in a chat at once; answers how many went out. */
export function deliverScheduledNow(ctx, room) {
  return [...room.scheduled].filter((item) => deliver(ctx, room.chat.id, item)).length;
}

function schedule(ctx, room) {
  if (!can(room, ctx.account.user.id, 'send_messages')) return forbidden();
  const problem = textProblem(field(ctx.body, 'text'));
  if (problem) return problem;
  const sendAt = field(ctx.body, 'send_at');
  if (typeof sendAt !== 'string' || Number.isNaN(Date.parse(sendAt))) return fail(400, 'invalid_input', 'send_at must be an ISO-8601 time');
  const item = {
    id: newId('s'), chat_id: room.chat.id, sender_id: ctx.account.user.id, text: field(ctx.body, 'text'),
    reply_to_id: filledText(ctx.body, 'reply_to_id') ?? null, send_at: new Date(sendAt).toISOString(), created_at: nowIso(),
  };
  room.scheduled.push(item);
  deliverLater(ctx, room.chat.id, item);
  return ok(item, 201);
}

function listScheduled({ account }, room) {
  return ok({ messages: room.scheduled.filter((s) => s.sender_id === account.user.id) });
}

function cancelScheduled({ account, params }, room) {
  const at = room.scheduled.findIndex((s) => s.id === params.scheduledId && s.sender_id === account.user.id);
  if (at < 0) return fail(404, 'not_found', 'Отложенное сообщение не найдено');
  room.scheduled.splice(at, 1);
  return ok({ ok: true });
}

export const messageListRoutes = [
  { method: 'GET', path: '/chats/:id/pinned-messages', auth: true, handle: inChat(listPins) },
  { method: 'POST', path: '/chats/:id/pinned-messages', auth: true, handle: inChat(pin, 'pin_messages') },
  { method: 'DELETE', path: '/chats/:id/pinned-messages/:messageId', auth: true, handle: inChat(unpin, 'pin_messages') },
  { method: 'GET', path: '/messages/:id/comments', auth: true, handle: onMessage(listComments) },
  { method: 'POST', path: '/messages/:id/comments', auth: true, handle: onMessage(comment) },
  { method: 'POST', path: '/chats/:id/messages/scheduled', auth: true, handle: inChat(schedule) },
  { method: 'GET', path: '/chats/:id/messages/scheduled', auth: true, handle: inChat(listScheduled) },
  { method: 'DELETE', path: '/chats/:id/messages/scheduled/:scheduledId', auth: true, handle: inChat(cancelScheduled) },
];
