// Chats, their members and messages. Every change takes a new sequence
// number so sync can answer what changed after a cursor. Records that differ
// by viewer (unread counts, own reactions and votes) are built per viewer.
import { newId, newOrderedId, nextSeq, nowIso } from '../store.js';
import { presenceOf } from './presence.js';
import { publicUser } from './users.js';

export const CHAT_TYPES = ['direct', 'group', 'channel', 'saved', 'secret'];

function newMember(role) {
  return { role, role_id: null, readSeq: 0, prefs: { pinned_at: null, archived_at: null, muted_until: null, muted: false, hidden_at: null } };
}

export function createChat(store, { type, title = '', username = '', description = '', avatar_url = '', memberIds, createdAt = nowIso() }) {
  const room = {
    chat: {
      id: newId('c'), type, title, username, description, avatar_url,
      is_private: username === '', calls_enabled: true, default_role_id: null, discussion_group_id: null,
      created_by: memberIds[0] ?? null, created_at: createdAt, updated_at: createdAt,
    },
    members: new Map(memberIds.map((id, i) => [id, newMember(i === 0 && type !== 'direct' && type !== 'secret' ? 'owner' : 'member')])),
    roles: [],
    bans: new Map(),
    pins: [],
    scheduled: [],
    invite: null,
    botKeyboard: null,
    messages: [], // { seq, message, reactions: Map user -> emoji, votes: Map user -> option ids } in sending order
    deleted: [], // { seq, id } of each message deleted, oldest first
    seq: nextSeq(store),
  };
  store.chats.set(room.chat.id, room);
  return room;
}

export function addMember(room, userId, role = 'member') {
  if (!room.members.has(userId)) room.members.set(userId, newMember(role));
  return room.members.get(userId);
}

export function touchChat(store, room) {
  room.seq = nextSeq(store);
  room.chat.updated_at = nowIso();
}

export function memberRoom(store, chatId, userId) {
  const room = store.chats.get(chatId);
  return room && room.members.has(userId) ? room : null;
}

export function roomsOf(store, userId) {
  return [...store.chats.values()].filter((room) => room.members.has(userId));
}

export function memberIdsOf(room) {
  return [...room.members.keys()];
}

// The chat's own history; comments live under their post, and a discussion group shows them as its messages.
export function historyOf(room) {
  if (room.discussionChannelId) return room.messages;
  return room.messages.filter((entry) => !entry.message.comment_root_id);
}

export function findEntry(room, messageId) {
  return room.messages.find((entry) => entry.message.id === messageId) ?? null;
}

export function findMessage(room, messageId) {
  return findEntry(room, messageId)?.message ?? null;
}

// The chat and entry of a message the user can see.
export function locateMessage(store, messageId, userId) {
  for (const room of roomsOf(store, userId)) {
    const entry = findEntry(room, messageId);
    if (entry) return { room, entry };
  }
  return null;
}

function reactionsFor(entry, viewerId) {
  const counts = new Map();
  for (const [userId, emoji] of entry.reactions) {
    const item = counts.get(emoji) ?? { emoji, count: 0, mine: false };
    item.count += 1;
    item.mine ||= userId === viewerId;
    counts.set(emoji, item);
  }
  return [...counts.values()];
}

function pollFor(entry, viewerId) {
  const { poll } = entry;
  const tally = new Map(poll.options.map((o) => [o.id, 0]));
  for (const ids of entry.votes.values()) ids.forEach((id) => tally.set(id, tally.get(id) + 1));
  const top = Math.max(0, ...tally.values());
  const closed = poll.ends_at !== null && Date.parse(poll.ends_at) <= Date.now();
  const mine = entry.votes.get(viewerId) ?? [];
  return {
    ...poll,
    options: poll.options.map((o) => ({ ...o, votes: tally.get(o.id), mine: mine.includes(o.id), winner: closed && top > 0 && tally.get(o.id) === top })),
    total_votes: [...tally.values()].reduce((a, b) => a + b, 0),
    total_voters: entry.votes.size,
    closed,
  };
}

// A message as one viewer sees it.
export function messageView(entry, viewerId) {
  const view = { ...entry.message, reactions: reactionsFor(entry, viewerId) };
  if (entry.poll) view.poll = pollFor(entry, viewerId);
  return view;
}

export function addMessage(store, room, senderId, { text, reply_to_id = null, local_id, created_at = nowIso(), extra = {}, poll = null }) {
  const seq = nextSeq(store);
  const message = {
    id: newOrderedId(store, 'm'),
    chat_id: room.chat.id,
    sender_id: senderId,
    text,
    reply_to_id,
    created_at,
    updated_at: created_at,
    is_read: false,
    send_status: 'sent',
    comments_count: 0,
    views_count: 0,
    ...extra,
  };
  if (local_id) message.local_id = local_id;
  // `seq` moves on with every change; `sentSeq` stays, so an edit never makes a read message unread again.
  const entry = { seq, sentSeq: seq, message, reactions: new Map(), votes: new Map(), poll };
  room.messages.push(entry);
  room.seq = seq;
  const sender = room.members.get(senderId);
  if (sender) sender.readSeq = seq;
  return entry;
}

// Entries seeded before `sentSeq` existed carry only `seq`.
const sentSeqOf = (entry) => entry.sentSeq ?? entry.seq;

// A change to an existing message: a new sequence number so sync sees it again.
export function changeEntry(store, room, entry, changes) {
  entry.seq = nextSeq(store);
  Object.assign(entry.message, changes, { updated_at: nowIso() });
  room.seq = entry.seq;
}

// The deletion is kept with its sequence number, so a sync from an earlier cursor can tell it.
export function removeEntry(store, room, entry) {
  room.messages.splice(room.messages.indexOf(entry), 1);
  room.pins = room.pins.filter((pin) => pin.message_id !== entry.message.id);
  room.seq = nextSeq(store);
  // Chats kept by an earlier run's state file have no list yet.
  (room.deleted ??= []).push({ seq: room.seq, id: entry.message.id });
}

// The reader has seen everything others sent up to `lastId` (everything without it);
// each newly read message becomes a read receipt. Answers the ids read now.
export function markChatRead(store, room, readerId, lastId = null) {
  const member = room.members.get(readerId);
  const seq = nextSeq(store);
  const readAt = nowIso();
  const upTo = lastId === null ? room.messages.length : room.messages.findIndex((e) => e.message.id === lastId) + 1;
  const read = [];
  for (const entry of room.messages.slice(0, upTo)) {
    if (sentSeqOf(entry) <= member.readSeq || entry.message.sender_id === readerId) continue;
    Object.assign(entry.message, { is_read: true, send_status: 'read' });
    store.reads.push({ seq, chat_id: room.chat.id, message_id: entry.message.id, reader_id: readerId, read_at: readAt });
    read.push(entry.message.id);
  }
  member.readSeq = upTo === room.messages.length ? seq : Math.max(member.readSeq, sentSeqOf(room.messages[upTo - 1] ?? { seq: 0 }));
  room.seq = seq;
  return read;
}

export function setDraft(store, userId, chatId, text) {
  const draft = { user_id: userId, chat_id: chatId, text, updated_at: nowIso(), seq: nextSeq(store) };
  store.drafts.set(`${userId}\u0000${chatId}`, draft);
  return draft;
}

function memberRecord(store, room, id, member) {
  return { user_id: id, role: member.role, custom_role_id: member.role_id, joined: true, user: publicUser(store.accounts.get(id)) };
}

export function chatMembers(store, room) {
  return [...room.members].map(([id, m]) => memberRecord(store, room, id, m));
}

// A channel names its discussion group and the group names its channel, each as {id, title, username}.
function discussionLinks(store, room, summary) {
  const brief = (other) => ({ id: other.chat.id, title: other.chat.title, username: other.chat.username });
  const group = room.chat.discussion_group_id ? store.chats.get(room.chat.discussion_group_id) : null;
  if (group) summary.discussion_chat = brief(group);
  const channel = room.discussionChannelId ? store.chats.get(room.discussionChannelId) : null;
  if (channel?.chat.discussion_group_id === room.chat.id) summary.discussion_channel = brief(channel);
}

export function chatSummary(store, room, userId) {
  const member = room.members.get(userId);
  const readSeq = member?.readSeq ?? 0;
  const summary = {
    chat: { ...room.chat },
    members: chatMembers(store, room),
    unread_count: room.messages.filter((e) => sentSeqOf(e) > readSeq && e.message.sender_id !== userId).length,
    ...(member?.prefs ?? {}),
  };
  const last = historyOf(room).at(-1);
  if (last) summary.last_message = messageView(last, userId);
  if (room.groupCall) summary.active_group_call = { ...room.groupCall, participant_ids: [...room.groupCall.participant_ids] };
  if (room.secret) summary.secret = { ...room.secret };
  discussionLinks(store, room, summary);
  if (room.chat.type === 'direct' || room.chat.type === 'secret') {
    const peerId = [...room.members.keys()].find((id) => id !== userId);
    const peer = publicUser(store.accounts.get(peerId));
    summary.peer = peer && { ...peer, ...presenceOf(store, peerId) };
  }
  return summary;
}
