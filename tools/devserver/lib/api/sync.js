// Full and incremental sync. The cursor names this server instance and a
// sequence number; a cursor from another instance (after a reset or a
// restart) gets a full answer instead of silently missing data. From a
// cursor, the messages deleted since are listed as {id, chat_id}.
import { chatSummary, historyOf, messageView, roomsOf } from '../domain/chats.js';
import { publicUser } from '../domain/users.js';
import { ok } from '../http/reply.js';

function sinceSeq(store, cursor) {
  const match = /^([0-9a-f]+)\.(\d+)$/.exec(cursor ?? '');
  if (!match || match[1] !== store.epoch) return 0;
  return Math.min(Number(match[2]), store.seq);
}

function withoutSeq({ seq: _seq, user_id: _owner, ...record }) {
  return record;
}

function deletedSince(room, since) {
  return (room.deleted ?? []).filter((d) => d.seq > since).map((d) => ({ id: d.id, chat_id: room.chat.id }));
}

function syncReply(store, account, since) {
  const userId = account.user.id;
  const rooms = roomsOf(store, userId);
  const roomIds = new Set(rooms.map((room) => room.chat.id));
  return {
    cursor: `${store.epoch}.${store.seq}`,
    profile: publicUser(account),
    settings: { ...account.settings },
    blocks: [...account.blocks],
    contacts: [...account.contacts],
    chats: rooms.filter((room) => room.seq > since).map((room) => chatSummary(store, room, userId)),
    messages: rooms.flatMap((room) => historyOf(room).filter((e) => e.seq > since).map((e) => messageView(e, userId))),
    // Only a sync from a cursor lists deletions: a full answer holds only what still exists.
    deleted_messages: since === 0 ? [] : rooms.flatMap((room) => deletedSince(room, since)),
    reads: store.reads.filter((r) => r.seq > since && roomIds.has(r.chat_id)).map(withoutSeq),
    drafts: [...store.drafts.values()].filter((d) => d.user_id === userId && d.seq > since).map(withoutSeq),
  };
}

function sync({ store, account, query }) {
  return ok(syncReply(store, account, sinceSeq(store, query.get('since'))));
}

export const syncRoutes = [{ method: 'GET', path: '/sync', auth: true, handle: sync }];
