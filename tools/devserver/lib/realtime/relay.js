// What the server makes of its sockets beyond delivery: typing frames from a client are relayed to the
// chat's other members; a user is online while one of their sockets is open and active (a socket opens
// active, "presence.inactive" and "presence.active" frames switch it), and every change tells everyone
// who shares a chat; the last closed socket takes the user out of the group calls they were in; a socket
// that opens while a call rings for its user is sent that call's offer.
import { ringingOffersFor } from '../domain/call_records.js';
import { memberIdsOf, roomsOf } from '../domain/chats.js';
import { leaveGroupCalls, presencePayload } from '../domain/group_calls.js';
import { setPresence } from '../domain/presence.js';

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
  function peersOf(userId) {
    const ids = new Set();
    for (const room of roomsOf(store, userId)) for (const id of memberIdsOf(room)) if (id !== userId) ids.add(id);
    return [...ids];
  }

  return {
    /**
     * A text frame from userId: typing.start / typing.stop become typing.update for the chat's other members;
     * presence.active / presence.inactive set the socket's activity.
     */
    onFrame(hub, userId, text, activity) {
      const frame = parse(text);
      const type = frame?.type ?? frame?.event_type;
      if (type === 'presence.active' || type === 'presence.inactive') {
        activity.set(type === 'presence.active');
        return;
      }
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
    /** A socket of userId opened: `send` reaches that socket alone. The user's sockets open before it already rang. */
    onOpen(hub, userId, send) {
      for (const offer of ringingOffersFor(store, userId, hub.isConnected)) send(offer);
    },
    /** The user's last socket closed (`closed`), or the user became active or inactive. */
    onPresence(hub, userId, online, { closed = !online } = {}) {
      const change = setPresence(store, userId, online);
      if (closed) {
        for (const { room, callId } of leaveGroupCalls(roomsOf(store, userId), userId)) {
          hub.pushToUsers(memberIdsOf(room), { type: 'call.group_presence', payload: presencePayload(room, callId) });
        }
      }
      if (!change) return;
      hub.pushToUsers(peersOf(userId), { type: 'presence.update', payload: { user_id: userId, ...change } });
    },
  };
}
