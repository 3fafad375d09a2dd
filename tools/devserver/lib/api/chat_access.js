// Shared by the chat and message endpoints: find the chat or message the
// caller may see, check a permission, and push the matching realtime events
// to every member (records that differ by viewer are built per member).
import { can } from '../domain/roles.js';
import { chatSummary, locateMessage, memberIdsOf, memberRoom, messageView } from '../domain/chats.js';
import { fail } from '../http/reply.js';

export const MAX_TEXT = 4096;

export const chatNotFound = () => fail(404, 'chat_not_found', 'Чат не найден');
export const messageNotFound = () => fail(404, 'not_found', 'Сообщение не найдено');
export const forbidden = () => fail(403, 'forbidden', 'Недостаточно прав');

// handle(ctx, room) for a chat named by the path's :id (or :chatId) that the caller belongs to.
export function inChat(handle, flag = null) {
  return (ctx) => {
    const room = memberRoom(ctx.store, ctx.params.chatId ?? ctx.params.id, ctx.account.user.id);
    if (!room) return chatNotFound();
    if (flag && !can(room, ctx.account.user.id, flag)) return forbidden();
    return handle(ctx, room);
  };
}

// handle(ctx, room, entry) for a message named by the path's :id in one of the caller's chats.
export function onMessage(handle) {
  return (ctx) => {
    const found = locateMessage(ctx.store, ctx.params.id, ctx.account.user.id);
    if (!found) return messageNotFound();
    return handle(ctx, found.room, found.entry);
  };
}

export function textProblem(text) {
  if (typeof text !== 'string' || text.trim() === '') return fail(400, 'invalid_input', 'text is empty');
  if (text.length > MAX_TEXT) return fail(413, 'text_too_long', `text is longer than ${MAX_TEXT} characters`);
  return null;
}

export function pushToMembers({ hub }, room, type, payload, userIds = memberIdsOf(room)) {
  hub.pushToUsers(userIds, { type, payload });
}

export function pushSummary({ store, hub }, room, type, userIds = memberIdsOf(room)) {
  for (const userId of userIds) hub.pushToUsers([userId], { type, payload: chatSummary(store, room, userId) });
}

export function pushMessage({ hub }, room, entry, type) {
  for (const userId of memberIdsOf(room)) hub.pushToUsers([userId], { type, payload: messageView(entry, userId) });
}
