// A group's running call as the server keeps it from the members' signals: who is in it, who started
// it, and the one call id a group may have at a time. Rights are checked here, not trusted to clients.
import { can } from './roles.js';

const JOINING = new Set(['answer', 'group_join']);
const LEAVING = new Set(['group_leave', 'end']);

export const isGroupSignal = (payload) => typeof payload?.group_chat_id === 'string' && payload.group_chat_id.trim() !== '';

// The presence event's payload; an ended call reads as inactive with no one in it.
export function presencePayload(room, callId) {
  const call = room.groupCall;
  if (!call || call.call_id !== callId) {
    return { group_chat_id: room.chat.id, call_id: callId, active: false, participant_ids: [], participant_count: 0 };
  }
  return { group_chat_id: room.chat.id, group_title: room.chat.title ?? '', ...call, participant_ids: [...call.participant_ids] };
}

// Refusal of a group signal as {status, code, message}, or null when the sender may send it.
export function groupSignalRefusal(room, from, type, callId) {
  if (!room || room.chat.type !== 'group' || !room.members.has(from)) return { status: 404, code: 'chat_not_found', message: 'Чат не найден' };
  if (room.bans?.has(from)) return { status: 403, code: 'forbidden', message: 'Вы были забанены в этой группе' };
  if (room.chat.calls_enabled === false && type !== 'group_leave' && type !== 'end' && type !== 'reject') {
    return { status: 403, code: 'forbidden', message: 'Звонки в этой группе выключены' };
  }
  const running = room.groupCall?.active ? room.groupCall.call_id : null;
  if (type === 'offer' && !running && room.ghostCallId && room.ghostCallId !== callId) {
    room.ghostCallId = null;
    return { status: 409, code: 'group_call_already_active', message: 'group call already active' };
  }
  if (type === 'offer' && running && running !== callId) return { status: 409, code: 'group_call_already_active', message: 'group call already active' };
  const starting = type === 'offer' && !running;
  if (starting && !can(room, from, 'start_calls')) return { status: 403, code: 'forbidden', message: 'Недостаточно прав' };
  if ((type === 'offer' || JOINING.has(type)) && !starting && !can(room, from, 'join_calls')) {
    return { status: 403, code: 'forbidden', message: 'Недостаточно прав' };
  }
  return null;
}

// Applies the signal to the group's call; answers true when its members changed.
export function applyGroupSignal(room, from, type, callId, now = Date.now()) {
  const call = room.groupCall;
  if (type === 'offer' && (!call || !call.active)) {
    room.groupCall = { call_id: callId, active: true, participant_ids: [from], participant_count: 1, host_user_id: from, started_at_ms: now };
    return true;
  }
  if (!call || call.call_id !== callId) return false;
  const ids = new Set(call.participant_ids);
  if (JOINING.has(type) || type === 'offer') ids.add(from);
  else if (LEAVING.has(type)) ids.delete(from);
  else return false;
  if (ids.size === call.participant_ids.length && [...ids].every((id) => call.participant_ids.includes(id))) return false;
  room.groupCall = ids.size === 0 ? null : { ...call, participant_ids: [...ids], participant_count: ids.size };
  return true;
}

// A member whose last realtime socket closed (a closed tab or browser, a lost network) can send no
// "group_leave": the server takes them out of every group call they were in. Answers the changed
// rooms with the id of the call each ran.
export function leaveGroupCalls(rooms, userId) {
  const left = [];
  for (const room of rooms) {
    const callId = room.groupCall?.call_id;
    if (callId && applyGroupSignal(room, userId, 'group_leave', callId)) left.push({ room, callId });
  }
  return left;
}
