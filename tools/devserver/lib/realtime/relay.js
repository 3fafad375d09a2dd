// What the server makes of its sockets beyond delivery: typing frames from a client are relayed to the
// chat's other members, a user's first socket and last closed socket tell everyone who shares a chat, and
// the last closed socket takes the user out of the group calls they were in.
import { memberIdsOf, roomsOf } from '../domain/chats.js';
import { leaveGroupCalls, presencePayload } from '../domain/group_calls.js';

const TYPING_KINDS = new Set(['typing', 'voice', 'video', 'sticker']);

function parse(text) {
  try {
    const frame = JSON.parse(text);
    return frame && typeof frame === 'object' ? frame : null;
  } catch {
    return null;
  }
}

export function createRelay(store) {
  const lastSeen = new Map(); // user id -> ISO time the last socket closed

  function peersOf(userId) {
    const ids = new Set();
    for (const room of roomsOf(store, userId)) for (const id of memberIdsOf(room)) if (id !== userId) ids.add(id);
    return [...ids];
  }

  return {
    /** A text frame from userId: typing.start / typing.stop become typing.update for the chat's other members. */
    onFrame(hub, userId, text) {
      const frame = parse(text);
      const type = frame?.type ?? frame?.event_type;
      if (type !== 'typing.start' && type !== 'typing.stop') return;
      const payload = frame.payload ?? {};
      const room = store.chats.get(String(payload.chat_id ?? ''));
      if (!room || !room.members.has(userId)) return;
      const kind = TYPING_KINDS.has(payload.kind) ? payload.kind : 'typing';
      const others = memberIdsOf(room).filter((id) => id !== userId);
      hub.pushToUsers(others, {
        type: 'typing.update',
        payload: { chat_id: room.chat.id, user_id: userId, typing: type === 'typing.start', kind },
      });
    },
    onPresence(hub, userId, online) {
      const at = new Date().toISOString();
      if (!online) {
        lastSeen.set(userId, at);
        for (const { room, callId } of leaveGroupCalls(roomsOf(store, userId), userId)) {
          hub.pushToUsers(memberIdsOf(room), { type: 'call.group_presence', payload: presencePayload(room, callId) });
        }
      }
      hub.pushToUsers(peersOf(userId), {
        type: 'presence.update',
        payload: { user_id: userId, is_online: online, last_seen_at: online ? (lastSeen.get(userId) ?? null) : at },
      });
    },
  };
}
