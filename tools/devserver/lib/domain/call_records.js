// One-to-one calls as the service follows them through their signals, and the "[[call]]" record message
// each leaves in the pair's direct chat once it ends: answered and ended, declined, or cancelled.
import { createChat, roomsOf } from './chats.js';

export const CALL_RECORD_MARKER = '[[call]]';

const isVideo = (payload) => payload?.call_kind === 'video' || payload?.kind === 'video' || payload?.video === true;

function recordText(call, status, endedAt) {
  const answered = call.answered_at !== null;
  const record = {
    v: 1,
    call_id: call.id,
    caller_id: call.caller,
    callee_id: call.callee,
    kind: call.kind,
    status,
    duration_ms: answered ? Math.max(0, Date.parse(endedAt) - Date.parse(call.answered_at)) : 0,
    ...(answered ? { started_at: call.answered_at } : {}),
    ended_at: endedAt,
  };
  return `${CALL_RECORD_MARKER}${JSON.stringify(record)}`;
}

function outcome(call, from, type) {
  if (call.answered_at !== null) return 'ended';
  // Before an answer: the caller hanging up cancels; the callee refusing (or a busy line) leaves it missed.
  return type === 'end' && from === call.caller ? 'cancelled' : 'missed';
}

/**
 * Follows one signal of a one-to-one call held in `record` (the call's entry of `store.calls`); when it
 * ends the call, answers {callerId, text} of the record message to post, else null. A call ends once.
 * `event` is the offer as the callee was sent it, kept to ring the callee's sockets that connect later.
 */
export function followDirectCall(record, { from, target, type, callId, payload, now, event = null }) {
  if (type === 'offer' && !record.direct) {
    record.direct = { id: callId, caller: from, callee: target, kind: isVideo(payload) ? 'video' : 'voice', answered_at: null, done: false, offer: event };
    return null;
  }
  const call = record.direct;
  if (!call || call.done || (from !== call.caller && from !== call.callee)) return null;
  if (type === 'answer' && from === call.callee && call.answered_at === null) call.answered_at = now;
  if (type !== 'end' && type !== 'reject') return null;
  call.done = true;
  return { callerId: call.caller, calleeId: call.callee, text: recordText(call, outcome(call, from, type), now) };
}

/** The direct chat of two users, made when they have none yet. */
export function directRoomOf(store, a, b) {
  return (
    roomsOf(store, a).find((room) => room.chat.type === 'direct' && room.members.has(b)) ??
    createChat(store, { type: 'direct', memberIds: [a, b] })
  );
}

const ringing = (call) => call && !call.done && call.answered_at === null;

/** The offers of the calls still ringing for `userId` whose caller `isConnected` (a caller who went for good rings nobody). */
export function ringingOffersFor(store, userId, isConnected) {
  const offers = [];
  for (const { direct } of store.calls.values()) {
    if (ringing(direct) && direct.callee === userId && direct.offer && isConnected(direct.caller)) offers.push(direct.offer);
  }
  return offers;
}

/** The calls a restart must not forget: one-to-one calls that still ring or run, so their end still leaves a record. */
export function unfinishedCalls(calls) {
  return new Map([...calls].filter(([, record]) => record.direct && !record.direct.done));
}
