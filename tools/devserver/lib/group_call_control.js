// Test control: starts or ends a group's voice chat; the members see it as
// active_group_call in the group's summary, pushed as chat.updated.
import { randomUUID } from 'node:crypto';
import { pushSummary } from './api/chat_access.js';
import { findAccount } from './domain/users.js';
import { field } from './http/fields.js';
import { fail, ok } from './http/reply.js';

// {chat_id, participants: [username or id]} starts (or changes) the call; {chat_id, active: false} ends it;
// {chat_id, ghost: true} leaves a call behind that only refuses the next new call id.
export function groupCall({ store, hub, body }) {
  const room = store.chats.get(String(field(body, 'chat_id') ?? ''));
  if (!room || room.chat.type !== 'group') return fail(404, 'chat_not_found', 'name a group by chat_id');
  if (field(body, 'ghost') === true) {
    // A call the server still counts but no summary shows: the next fresh start is refused once.
    room.ghostCallId = randomUUID();
    return ok({ ghost_call_id: room.ghostCallId });
  }
  if (field(body, 'active') === false) {
    room.groupCall = null;
  } else {
    const refs = field(body, 'participants') ?? [];
    const ids = Array.isArray(refs) ? refs.map((ref) => findAccount(store, String(ref))?.user.id) : [];
    if (ids.length === 0 || ids.some((id) => !id)) return fail(400, 'invalid_input', 'participants are known users');
    room.groupCall = {
      call_id: room.groupCall?.call_id ?? randomUUID(),
      active: true,
      participant_ids: ids,
      participant_count: ids.length,
    };
  }
  pushSummary({ store, hub }, room, 'chat.updated');
  return ok({ active_group_call: room.groupCall });
}
