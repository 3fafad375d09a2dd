// Sending a message. A client_local_id makes the send idempotent: the same
// id from the same sender answers the message created the first time.
import { addMessage, findMessage, memberRoom } from '../domain/chats.js';
import { field, filledText } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';

function send({ store, hub, account, params, body }) {
  const userId = account.user.id;
  const room = memberRoom(store, params.id, userId);
  if (!room) return fail(404, 'chat_not_found', 'Чат не найден');
  const localId = filledText(body, 'client_local_id');
  const key = localId && `${userId}\u0000${localId}`;
  const earlier = key && store.messagesBySenderLocalId.get(key);
  if (earlier) return ok({ ...earlier });
  const text = field(body, 'text');
  if (typeof text !== 'string' || text.trim() === '') return fail(400, 'invalid_input', 'message text is empty');
  const replyToId = filledText(body, 'reply_to_id') ?? null;
  if (replyToId && !findMessage(room, replyToId)) return fail(400, 'reply_not_found', 'replied message not found');
  const message = addMessage(store, room, userId, { text, reply_to_id: replyToId, local_id: localId });
  if (key) store.messagesBySenderLocalId.set(key, message);
  hub.pushToUsers([...room.members.keys()], { type: 'message.new', payload: message });
  return ok({ ...message }, 201);
}

export const messageRoutes = [{ method: 'POST', path: '/chats/:id/messages', auth: true, handle: send }];
