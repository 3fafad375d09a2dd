// Every realtime event type into the stores, or into the calls front end; the only reader of realtime events.
import { isRecord, nonEmptyText, type Rec } from '../model/guards';
import { get } from 'svelte/store';
import { activeChatId, bumpRolesVersion } from '../chats/activeChat';
import { api } from '../api/api';
import { autoArchiveNewContact } from '../chats/archiveSettings';
import { applyBlockUpdate, isShadowBlocked } from '../chats/blocks';
import { setBotKeyboard } from '../chats/botKeyboards';
import { calls } from '../calls/callFacade';
import { applyIncomingMessage, clearUnread, findChat, patchPeerInChats, removeChat, upsertChat, type ChatMessage, type ChatSummary } from '../chats/chats';
import { bannedText } from '../chats/chatPermissions';
import { logCall, logCallEngine, logChat, logNetwork } from '../platform/devLog';
import { applyRemoteDraft, type ChatDraft } from '../messages/drafts';
import {
  appendMessage,
  applyReactionUpdate,
  markMessagesRead,
  pinnedMessagesOf,
  removeMessage,
  setPinnedMessages,
  updateMessage,
  updateMessageCommentsCount,
  updateMessageStatus,
  type PinnedMessage,
} from '../messages/messages';
import { addPinLogEntry, pinLogEntryId } from '../chats/pinLog';
import { notePresenceFromMessage, setPresence } from './presence';
import { cacheProfileAppearanceFromUser, extractProfileAppearance, prefetchProfileAppearanceMedia } from '../settings/profileAppearance';
import { currentUser, setCurrentUser, type User } from '../session/routes';
import { mergeRemoteSettings } from '../settings/settings';
import { showToast } from '../platform/toasts';
import { clearTypingOf, setTyping } from '../messages/typing';

export interface RealtimeEvent {
  readonly type: string;
  readonly payload?: unknown;
}

const myId = () => get(currentUser)?.id ?? '';
const dispatchWindowEvent = (name: string, detail: unknown) => {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent(name, { detail }));
};

export const CALL_SIGNAL_TYPES: ReadonlySet<string> = new Set([
  'call.offer', 'call.answer', 'call.ice', 'call.reject', 'call.end', 'call.accepted', 'call.local_end',
  'call.group_join', 'call.group_leave', 'call.group_presence',
]);

const signalChains = new Map<string, Promise<void>>();

/** Signals of one call run strictly one after another; other calls run independently. */
export function serializeCallSignal(type: string, payload: unknown, callId: string | undefined): Promise<void> {
  const key = callId || 'unknown';
  const previous = signalChains.get(key) ?? Promise.resolve();
  const link = previous.catch(() => undefined).then(() => calls().handleCallSignal(type, payload));
  signalChains.set(key, link);
  link.then(
    () => undefined,
    (error: unknown) => {
      logCall(`handleCallSignal FAIL ${type}`, error);
      logCallEngine(`handleCallSignal FAIL ${type}`, error);
      if (type === 'call.offer') showToast('Не удалось обработать входящий звонок', 'error', 'call:signal-offer');
    },
  ).finally(() => {
    if (signalChains.get(key) === link) signalChains.delete(key);
  });
  return link.catch(() => undefined);
}

/** Whether the sender hides the last-seen time, as far as the chat shows that user. */
function senderHidesLastSeen(summary: ChatSummary | undefined, senderId: string): boolean {
  if (!summary) return false;
  if (summary.peer?.id === senderId) return summary.peer.last_seen_hidden === true;
  const member = summary.members?.find((m) => m.user_id === senderId || m.user?.id === senderId);
  return member?.user?.last_seen_hidden === true;
}

async function fetchUnknownChat(message: ChatMessage, ownOrOpen: boolean): Promise<void> {
  try {
    const answer = await api.getChat(message.chat_id);
    if (!isRecord(answer) || !isRecord(answer.chat)) return;
    const summary = answer as unknown as ChatSummary;
    const withMessage: ChatSummary = {
      ...summary,
      last_message: message,
      unread_count: ownOrOpen ? 0 : summary.unread_count,
    };
    upsertChat(withMessage);
    await autoArchiveNewContact(withMessage);
  } catch {
    // the next list reload brings it
  }
}

export function handleIncomingMessage(message: ChatMessage): void {
  const sender = message.sender_id ?? '';
  if (sender !== '' && isShadowBlocked(sender)) return;
  const open = get(activeChatId) === message.chat_id;
  const me = myId();
  const summary = findChat(message.chat_id);
  if (sender !== '') {
    clearTypingOf(message.chat_id, sender);
    if (sender !== me) notePresenceFromMessage(sender, message.created_at ?? new Date().toISOString(), senderHidesLastSeen(summary, sender));
  }
  appendMessage(message);
  if (!summary) void fetchUnknownChat(message, sender === me || open);
  applyIncomingMessage(message, me, open);
  if (me === '' || me === sender) return;
  api.ackDelivered(message.id).catch(() => undefined);
  if (!open) return;
  clearUnread(message.chat_id);
  api.markRead(message.chat_id, message.id).catch(() => undefined);
}

function pinnerLabel(chatId: string, userId: string): string {
  const summary = findChat(chatId);
  if (summary?.chat.type === 'direct' && summary.peer) {
    return summary.peer.username ? `@${summary.peer.username}` : 'Собеседник';
  }
  const member = summary?.members?.find((m) => m.user_id === userId || m.user?.id === userId);
  return member?.user?.username ? `@${member.user.username}` : 'Пользователь';
}

function applyPins(p: Rec): void {
  const chatId = nonEmptyText(p.chat_id);
  if (!chatId) return;
  const pins = (Array.isArray(p.pins) ? p.pins : []).filter(isRecord) as unknown as PinnedMessage[];
  const known = new Set(pinnedMessagesOf(chatId).map((x) => x.message_id));
  for (const pin of pins) {
    if (known.has(pin.message_id)) continue;
    const pinnedAt = pin.pinned_at ?? '';
    const mine = pin.pinned_by !== undefined && pin.pinned_by === myId();
    addPinLogEntry(chatId, {
      id: pinLogEntryId(pin.message_id, pinnedAt),
      chat_id: chatId,
      created_at: pinnedAt,
      text: mine ? 'Вы закрепили сообщение' : `${pinnerLabel(chatId, pin.pinned_by ?? '')} закрепил сообщение`,
    });
  }
  setPinnedMessages(chatId, pins);
}

function refetchOpenChat(chatId: string): void {
  api
    .getChat(chatId)
    .then((answer) => {
      if (isRecord(answer) && isRecord(answer.chat)) upsertChat(answer as unknown as ChatSummary);
    })
    .catch(() => undefined);
}

const isMessage = (p: Rec) => typeof p.id === 'string' && typeof p.chat_id === 'string';
const isSummary = (p: Rec) => isRecord(p.chat) && typeof p.chat.id === 'string';

type Handler = (p: Rec) => boolean | void;

/** Each handler answers false when the payload lacks what it needs. */
const HANDLERS: Readonly<Record<string, Handler>> = {
  'message.new': (p) => {
    if (!isMessage(p)) return false;
    logChat(`message received chatId=${p.chat_id}`);
    handleIncomingMessage(p as unknown as ChatMessage);
  },
  'message.edited': (p) => (isMessage(p) ? updateMessage(p as unknown as ChatMessage) : false),
  'message.deleted': (p) => (nonEmptyText(p.id) ? removeMessage(nonEmptyText(p.chat_id) ?? '', nonEmptyText(p.id)!) : false),
  'message.read': (p) => {
    const chatId = nonEmptyText(p.chat_id);
    const ids = Array.isArray(p.message_ids) ? p.message_ids.filter((x): x is string => typeof x === 'string') : null;
    if (!chatId || !ids) return false;
    logChat(`message read chatId=${chatId} count=${ids.length}`);
    markMessagesRead(chatId, ids, nonEmptyText(p.reader_id));
  },
  'message.reaction': (p) => {
    if (!isMessage(p)) return false;
    const applied = applyReactionUpdate(p as unknown as ChatMessage);
    logChat(`message reaction chatId=${p.chat_id} messageId=${p.id}`);
    dispatchWindowEvent('korvallin:message-updated', applied);
  },
  'message.comment.new': (p) => dispatchWindowEvent('korvallin:comment-new', p),
  'message.comments_count': (p) => {
    const [chatId, messageId] = [nonEmptyText(p.chat_id), nonEmptyText(p.message_id)];
    if (!chatId || !messageId) return false;
    updateMessageCommentsCount(chatId, messageId, typeof p.comments_count === 'number' ? p.comments_count : 0);
  },
  'message.status': (p) => {
    const [chatId, messageId, status] = [nonEmptyText(p.chat_id), nonEmptyText(p.message_id), nonEmptyText(p.send_status)];
    if (!chatId || !messageId || !status) return false;
    updateMessageStatus(chatId, messageId, status as ChatMessage['send_status']);
  },
  'chat.created': (p) => {
    if (!isSummary(p)) return false;
    const summary = p as unknown as ChatSummary;
    const isNew = !findChat(summary.chat.id);
    upsertChat(summary);
    if (isNew) void autoArchiveNewContact(summary);
  },
  'chat.updated': (p) => (isSummary(p) ? upsertChat(p as unknown as ChatSummary) : false),
  'secret_chat.updated': (p) => (isSummary(p) ? upsertChat(p as unknown as ChatSummary) : false),
  'chat.deleted': (p) => (nonEmptyText(p.chat_id) ? removeChat(nonEmptyText(p.chat_id)!) : false),
  'chat.banned': (p) => {
    const chatId = nonEmptyText(p.chat_id);
    if (!chatId) return false;
    showToast(bannedText(nonEmptyText(p.type) ?? ''), 'error');
    if (get(activeChatId) === chatId) refetchOpenChat(chatId);
    removeChat(chatId);
  },
  'chat.pins.updated': (p) => applyPins(p),
  'roles.updated': (p) => {
    const chatId = nonEmptyText(p.chat_id);
    if (!chatId || get(activeChatId) !== chatId) return;
    refetchOpenChat(chatId);
    bumpRolesVersion();
  },
  'bot.keyboard': (p) => (nonEmptyText(p.chat_id) ? setBotKeyboard(nonEmptyText(p.chat_id)!, p.keyboard) : false),
  'presence.update': (p) => {
    const userId = nonEmptyText(p.user_id);
    if (!userId) return false;
    setPresence(userId, p.is_online === true, nonEmptyText(p.last_seen_at), p.last_seen_hidden === true);
  },
  'typing.update': (p) => {
    const [chatId, userId] = [nonEmptyText(p.chat_id), nonEmptyText(p.user_id)];
    if (!chatId || !userId) return false;
    setTyping(chatId, userId, p.typing === true, p.kind);
  },
  'draft.updated': (p) => (nonEmptyText(p.chat_id) ? applyRemoteDraft(p as unknown as ChatDraft) : false),
  'settings.updated': (p) => mergeRemoteSettings(p),
  'profile.updated': (p) => {
    patchPeerInChats(p as Partial<User>);
    const id = nonEmptyText(p.id);
    if (!id) return;
    cacheProfileAppearanceFromUser(p);
    prefetchProfileAppearanceMedia(extractProfileAppearance(p as User));
    dispatchWindowEvent('tarnivelkos:profile-updated', p);
    if (id === myId()) setCurrentUser(p as unknown as User);
  },
  'block.updated': (p) => (nonEmptyText(p.blocked_id) ? applyBlockUpdate(p) : false),
  'wallet.backup_updated': () => undefined,
  'call.state': (p) => {
    logCall(`SIGNALING call.state received`, `callId=${nonEmptyText(p.call_id) ?? 'missing'}`);
    calls().applyCallStateEvent(p, 'ws');
  },
};

function dispatchCallSignal(type: string, payload: unknown): void {
  const p = isRecord(payload) ? payload : {};
  const callId = nonEmptyText(p.call_id);
  const from = nonEmptyText(p.from_user_id);
  logCall(`SIGNALING ${type} received`, `callId=${callId ?? 'missing'} from=${from ?? 'missing'}`);
  logCallEngine(`ws.signal ${type}`, { call_id: callId, from_user_id: from ?? null, payload_keys: Object.keys(p) });
  void serializeCallSignal(type, payload, callId);
}

export function handleRealtimeEvent(event: RealtimeEvent): void {
  if (!isRecord(event) || typeof event.type !== 'string') {
    logNetwork('realtime event ignored: not an event');
    return;
  }
  if (CALL_SIGNAL_TYPES.has(event.type)) {
    dispatchCallSignal(event.type, event.payload);
    return;
  }
  const handler = HANDLERS[event.type];
  if (!handler) {
    logNetwork(`realtime event ignored: unknown type ${event.type}`);
    return;
  }
  if (!isRecord(event.payload) && event.type !== 'wallet.backup_updated') {
    logNetwork(`realtime event ignored: ${event.type} without a payload`);
    return;
  }
  try {
    if (handler((event.payload ?? {}) as Rec) === false) logNetwork(`realtime event ignored: ${event.type} lacks fields`);
  } catch (error) {
    // A malformed payload must never break the dispatch of the next event.
    logNetwork(`realtime event failed: ${event.type}`, error);
  }
}
