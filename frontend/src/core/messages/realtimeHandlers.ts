// Realtime rows of the messages domain: message changes, pins, typing and drafts.
import { applyOwnRead, findChat } from '../chats/chats';
import { addPinLogEntry, pinLogEntryId } from '../chats/pinLog';
import { nonEmptyText, type Rec } from '../model/guards';
import { readChatMessage, readKeyed } from '../model/readers';
import type { ChatMessage } from '../model/types';
import { logChat } from '../platform/devLog';
import { dispatchWindowEvent } from '../platform/windowEvents';
import { registerRealtimeHandlers } from '../realtime/registry';
import { currentUserId } from '../session/routes';
import { applyRemoteDraft, type ChatDraft } from './drafts';
import { handleIncomingMessage } from './incomingMessage';
import {
  applyReactionUpdate,
  markMessagesRead,
  pinnedMessagesOf,
  applyMessageDeleted,
  readPins,
  setPinnedMessages,
  updateMessage,
  updateMessageCommentsCount,
  updateMessageStatus,
} from './messages';
import { setTyping } from './typing';

const SEND_STATUSES: ReadonlySet<string> = new Set(['sending', 'pending', 'sent', 'delivered', 'read', 'failed']);

function pinnerLabel(chatId: string, userId: string): string {
  const summary = findChat(chatId);
  if (summary?.chat.type === 'direct' && summary.peer) {
    return summary.peer.username ? `@${summary.peer.username}` : 'Собеседник';
  }
  const member = summary?.members?.find((m) => m.user_id === userId || m.user?.id === userId);
  return member?.user?.username ? `@${member.user.username}` : 'Пользователь';
}

function applyPins(p: Rec): boolean {
  const chatId = nonEmptyText(p.chat_id);
  if (!chatId) return false;
  const pins = readPins(p);
  const known = new Set(pinnedMessagesOf(chatId).map((x) => x.message_id));
  for (const pin of pins) {
    if (known.has(pin.message_id)) continue;
    const pinnedAt = pin.pinned_at ?? '';
    const mine = pin.pinned_by !== undefined && pin.pinned_by === currentUserId();
    addPinLogEntry(chatId, {
      id: pinLogEntryId(pin.message_id, pinnedAt),
      chat_id: chatId,
      created_at: pinnedAt,
      text: mine ? 'Вы закрепили сообщение' : `${pinnerLabel(chatId, pin.pinned_by ?? '')} закрепил сообщение`,
    });
  }
  setPinnedMessages(chatId, pins);
  return true;
}

/** Runs `then` with the payload read as a message; false when it is none. */
const withMessage = (p: Rec, then: (m: ChatMessage) => void): boolean => {
  const message = readChatMessage(p);
  if (!message) return false;
  then(message);
  return true;
};

registerRealtimeHandlers({
  'message.new': (p) =>
    withMessage(p, (m) => {
      logChat(`message received chatId=${m.chat_id}`);
      handleIncomingMessage(m);
    }),
  'message.edited': (p) => withMessage(p, updateMessage),
  'message.deleted': (p) => {
    const id = nonEmptyText(p.id);
    if (!id) return false;
    applyMessageDeleted(nonEmptyText(p.chat_id) ?? '', id);
  },
  'message.read': (p) => {
    const chatId = nonEmptyText(p.chat_id);
    const ids = Array.isArray(p.message_ids) ? p.message_ids.filter((x): x is string => typeof x === 'string') : null;
    if (!chatId || !ids) return false;
    logChat(`message read chatId=${chatId} count=${ids.length}`);
    const readerId = nonEmptyText(p.reader_id);
    markMessagesRead(chatId, ids, readerId);
    if (readerId !== undefined && readerId === currentUserId()) applyOwnRead(chatId, ids);
  },
  'message.reaction': (p) =>
    withMessage(p, (m) => {
      const applied = applyReactionUpdate(m);
      logChat(`message reaction chatId=${m.chat_id} messageId=${m.id}`);
      dispatchWindowEvent('korvallin:message-updated', applied);
    }),
  'message.comment.new': (p) => dispatchWindowEvent('korvallin:comment-new', p),
  'message.comments_count': (p) => {
    const [chatId, messageId] = [nonEmptyText(p.chat_id), nonEmptyText(p.message_id)];
    if (!chatId || !messageId) return false;
    updateMessageCommentsCount(chatId, messageId, typeof p.comments_count === 'number' ? p.comments_count : 0);
  },
  'message.status': (p) => {
    const [chatId, messageId, status] = [nonEmptyText(p.chat_id), nonEmptyText(p.message_id), nonEmptyText(p.send_status)];
    if (!chatId || !messageId || !status || !SEND_STATUSES.has(status)) return false;
    updateMessageStatus(chatId, messageId, status as NonNullable<ChatMessage['send_status']>);
  },
  'chat.pins.updated': applyPins,
  'typing.update': (p) => {
    const [chatId, userId] = [nonEmptyText(p.chat_id), nonEmptyText(p.user_id)];
    if (!chatId || !userId) return false;
    setTyping(chatId, userId, p.typing === true, p.kind);
  },
  'draft.updated': (p) => {
    const draft = readKeyed<ChatDraft>(p, 'chat_id');
    if (!draft) return false;
    applyRemoteDraft(draft);
  },
});
