// Chats, their members and messages. Every change takes a new sequence
// number so sync can answer what changed after a cursor.
import { newId, nextSeq, nowIso } from '../store.js';
import { publicUser } from './users.js';

export function createChat(store, { type, title = '', avatar_url = '', memberIds, createdAt = nowIso() }) {
  const room = {
    chat: { id: newId('c'), type, title, avatar_url, created_at: createdAt, updated_at: createdAt },
    members: new Map(memberIds.map((id, i) => [id, { role: i === 0 ? 'owner' : 'member', readSeq: 0 }])),
    messages: [], // { seq, message } in sending order
    seq: nextSeq(store),
  };
  store.chats.set(room.chat.id, room);
  return room;
}

export function memberRoom(store, chatId, userId) {
  const room = store.chats.get(chatId);
  return room && room.members.has(userId) ? room : null;
}

export function roomsOf(store, userId) {
  return [...store.chats.values()].filter((room) => room.members.has(userId));
}

export function findMessage(room, messageId) {
  return room.messages.find((entry) => entry.message.id === messageId)?.message ?? null;
}

export function addMessage(store, room, senderId, { text, reply_to_id = null, local_id, created_at = nowIso() }) {
  const seq = nextSeq(store);
  const message = {
    id: newId('m'),
    chat_id: room.chat.id,
    sender_id: senderId,
    text,
    reply_to_id,
    created_at,
    updated_at: created_at,
    is_read: false,
    send_status: 'sent',
    reactions: [],
    comments_count: 0,
    views_count: 0,
  };
  if (local_id) message.local_id = local_id;
  room.messages.push({ seq, message });
  room.seq = seq;
  const sender = room.members.get(senderId);
  if (sender) sender.readSeq = seq;
  return message;
}

// The reader has seen everything others sent; each newly read message
// becomes a read receipt.
export function markChatRead(store, room, readerId) {
  const member = room.members.get(readerId);
  const seq = nextSeq(store);
  const readAt = nowIso();
  for (const entry of room.messages) {
    if (entry.seq <= member.readSeq || entry.message.sender_id === readerId) continue;
    Object.assign(entry.message, { is_read: true, send_status: 'read' });
    store.reads.push({ seq, chat_id: room.chat.id, message_id: entry.message.id, reader_id: readerId, read_at: readAt });
  }
  member.readSeq = seq;
  room.seq = seq;
}

export function setDraft(store, userId, chatId, text) {
  store.drafts.set(`${userId}\u0000${chatId}`, { user_id: userId, chat_id: chatId, text, updated_at: nowIso(), seq: nextSeq(store) });
}

export function chatSummary(store, room, userId) {
  const readSeq = room.members.get(userId)?.readSeq ?? 0;
  const summary = {
    chat: { ...room.chat },
    members: [...room.members].map(([id, m]) => ({ user_id: id, role: m.role, user: publicUser(store.accounts.get(id)) })),
    unread_count: room.messages.filter((e) => e.seq > readSeq && e.message.sender_id !== userId).length,
  };
  const last = room.messages.at(-1);
  if (last) summary.last_message = { ...last.message };
  if (room.chat.type === 'direct') {
    const peerId = [...room.members.keys()].find((id) => id !== userId);
    summary.peer = publicUser(store.accounts.get(peerId));
  }
  return summary;
}
