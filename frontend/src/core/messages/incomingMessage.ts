// A new message from the realtime link: into the messages and chats stores, typing and presence, with receipts.
import { get } from 'svelte/store';
import { readingChatId } from '../chats/activeChat';
import { api } from '../api/api';
import { autoArchiveNewContact } from '../chats/archiveSettings';
import { isShadowBlocked } from '../chats/blocks';
import { applyIncomingMessage, clearUnread, findChat, upsertChat } from '../chats/chats';
import { readChatSummary } from '../model/readers';
import type { ChatMessage, ChatSummary } from '../model/types';
import { notePresenceFromMessage } from '../realtime/presence';
import { registerReset } from '../session/resets';
import { currentUserId } from '../session/routes';
import { sendDeliveryReceipt } from './deliveryReceipts';
import { appendMessage } from './messages';
import { fetchPollIfMissing, keepStoredPoll } from './missingPolls';
import { isMessageGone } from './tombstones';
import { clearTypingOf } from './typing';

/** Whether the sender hides the last-seen time, as far as the chat shows that user. */
function senderHidesLastSeen(summary: ChatSummary | undefined, senderId: string): boolean {
  if (!summary) return false;
  if (summary.peer?.id === senderId) return summary.peer.last_seen_hidden === true;
  const member = summary.members?.find((m) => m.user_id === senderId || m.user?.id === senderId);
  return member?.user?.last_seen_hidden === true;
}

async function fetchUnknownChat(message: ChatMessage, ownOrRead: boolean): Promise<void> {
  try {
    const summary = readChatSummary(await api.getChat(message.chat_id));
    if (!summary) return;
    const withMessage: ChatSummary = {
      ...summary,
      last_message: message,
      unread_count: ownOrRead ? 0 : summary.unread_count,
    };
    upsertChat(withMessage);
    await autoArchiveNewContact(withMessage);
  } catch {
    // the next list reload brings it
  }
}

// A burst of messages into the chat being read is marked read as it comes: the first at once, then at most once per
// READ_BURST_MS up to the newest (the server reads "up to" a message), not once per message.
const READ_BURST_MS = 100;
const readUpTo = new Map<string, ChatMessage>();
let readWindow: ReturnType<typeof setTimeout> | null = null;

function markReadInBurst(message: ChatMessage): void {
  if (readWindow === null) {
    api.markRead(message.chat_id, message.id).catch(() => undefined);
    readWindow = setTimeout(endReadWindow, READ_BURST_MS);
    return;
  }
  const held = readUpTo.get(message.chat_id);
  if (!held || (held.created_at ?? '') <= (message.created_at ?? '')) readUpTo.set(message.chat_id, message);
}

function endReadWindow(): void {
  readWindow = null;
  const held = [...readUpTo.values()];
  readUpTo.clear();
  for (const message of held) markReadInBurst(message);
}

/** Drops the marks held back: they belong to the account that received them. */
export function resetReadMarks(): void {
  if (readWindow !== null) clearTimeout(readWindow);
  readWindow = null;
  readUpTo.clear();
}
registerReset({ name: 'read marks', on: 'account-change', phase: 'stores', run: resetReadMarks });

export function handleIncomingMessage(message: ChatMessage): void {
  const sender = message.sender_id ?? '';
  // A delete that overtook its message: the message never shows, counts or gets a receipt.
  if (isMessageGone(message.id) || (sender !== '' && isShadowBlocked(sender))) return;
  // Only a reader at the open chat's end, with the app in front of them, reads what arrives; the chat screen marks
  // the rest once they come into view.
  const read = get(readingChatId) === message.chat_id;
  const me = currentUserId();
  const summary = findChat(message.chat_id);
  if (sender !== '') {
    clearTypingOf(message.chat_id, sender);
    if (sender !== me) notePresenceFromMessage(sender, message.created_at ?? new Date().toISOString(), senderHidesLastSeen(summary, sender));
  }
  appendMessage(keepStoredPoll(message));
  void fetchPollIfMissing(message);
  if (!summary) void fetchUnknownChat(message, sender === me || read);
  applyIncomingMessage(message, me, read);
  if (me === '' || me === sender) return;
  sendDeliveryReceipt(message.id);
  if (!read) return;
  clearUnread(message.chat_id);
  markReadInBurst(message);
}
