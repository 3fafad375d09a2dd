// Call relays: signals to the target user's clients, each member's reported
// call state to the call's other members, and client log batches (kept only
// in the request log). The sender of a relayed event is always the
// authenticated user: a payload's own call_id or from_user_id never reaches
// the target, so no client can speak for another.
import { directRoomOf, followDirectCall } from '../domain/call_records.js';
import { applyGroupSignal, groupSignalRefusal, isGroupSignal, presencePayload } from '../domain/group_calls.js';
import { addMessage, memberIdsOf } from '../domain/chats.js';
import { field, filledText, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';
import { pushMessage } from './chat_access.js';

const SIGNAL_TYPES = new Set(['offer', 'answer', 'ice', 'reject', 'end', 'group_join', 'group_leave']);
const STATE_FLAGS = ['mic_muted', 'screen_sharing', 'screen_share_audio'];

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Who took part in a call and what each last reported; held for the server's life.
function callRecord(store, callId) {
  let record = store.calls.get(callId);
  if (!record) {
    record = { members: new Set(), states: new Map() };
    store.calls.set(callId, record);
  }
  return record;
}

// The user's other devices learn that this one answered or ended the call.
const OTHER_DEVICE_EVENTS = { answer: 'call.accepted', reject: 'call.local_end', end: 'call.local_end' };

function tellOtherDevices(hub, account, session, type, callId, payload) {
  const event = OTHER_DEVICE_EVENTS[type];
  if (!event) return;
  const device = isObject(payload) ? (filledText(payload, 'client_device_id') ?? filledText(payload, 'from_device_id') ?? '') : '';
  const body = event === 'call.accepted' ? { call_id: callId, accepted_by_device_id: device } : { call_id: callId, client_device_id: device };
  hub.pushToUsersExcept([account.user.id], session?.id, { type: event, payload: body });
}

// A group signal moves the group's call presence; every change goes to the group's members.
function groupSignal({ store, hub }, from, type, callId, payload) {
  const room = store.chats.get(payload.group_chat_id.trim());
  const refusal = groupSignalRefusal(room, from, type, callId);
  if (refusal) return fail(refusal.status, refusal.code, refusal.message);
  if (applyGroupSignal(room, from, type, callId)) {
    hub.pushToUsers(memberIdsOf(room), { type: 'call.group_presence', payload: presencePayload(room, callId) });
  }
  return null;
}

function sendSignal({ store, hub, body, account, session }) {
  const target = filledText(body, 'target_user_id');
  const callId = filledText(body, 'call_id');
  const type = text(body, 'type');
  if (!target || !callId) return fail(400, 'invalid_input', 'target_user_id and call_id are required');
  if (!SIGNAL_TYPES.has(type)) return fail(400, 'invalid_input', 'unknown signal type');
  if (!store.accounts.has(target)) return fail(404, 'not_found', 'no such user');
  const from = account.user.id;
  const payload = field(body, 'payload');
  const group = isObject(payload) && isGroupSignal(payload);
  if (group) {
    const refused = groupSignal({ store, hub }, from, type, callId, payload);
    if (refused) return refused;
  }
  const record = callRecord(store, callId);
  record.members.add(from).add(target);
  const event = { type: `call.${type}`, payload: { ...(isObject(payload) ? payload : {}), call_id: callId, from_user_id: from } };
  hub.pushToUsers([target], event);
  tellOtherDevices(hub, account, session, type, callId, payload);
  const ended = group ? null : followDirectCall(record, { from, target, type, callId, payload: isObject(payload) ? payload : {}, now: nowIso(), event });
  if (ended) {
    const room = directRoomOf(store, ended.callerId, ended.calleeId);
    pushMessage({ hub }, room, addMessage(store, room, ended.callerId, { text: ended.text }), 'message.new');
  }
  return ok({ ok: true });
}

function updateState({ store, hub, body, account }) {
  const callId = filledText(body, 'call_id');
  if (!callId) return fail(400, 'invalid_input', 'call_id is required');
  const from = account.user.id;
  const record = callRecord(store, callId);
  record.members.add(from);
  const peer = filledText(body, 'peer_user_id')?.trim();
  if (peer && store.accounts.has(peer)) record.members.add(peer);
  const state = { ...(record.states.get(from) ?? { mic_muted: false, screen_sharing: false, screen_share_audio: false }) };
  for (const flag of STATE_FLAGS) {
    const value = field(body, flag);
    if (typeof value === 'boolean') state[flag] = value;
  }
  record.states.set(from, state);
  const others = [...record.members].filter((id) => id !== from);
  hub.pushToUsers(others, { type: 'call.state', payload: { call_id: callId, participants: Object.fromEntries(record.states) } });
  return ok({ ok: true });
}

function uploadClientLog({ body }) {
  const lines = field(body, 'lines');
  if (!filledText(body, 'call_id') || !Array.isArray(lines)) return fail(400, 'invalid_input', 'call_id and lines are required');
  return ok({ ok: true, lines: lines.length });
}

export const callRoutes = [
  { method: 'POST', path: '/calls/signal', auth: true, handle: sendSignal },
  { method: 'POST', path: '/calls/state', auth: true, handle: updateState },
  { method: 'POST', path: '/calls/client-log', auth: true, handle: uploadClientLog },
];
