// Service-written content inside message texts is believed only from the senders entitled to write it:
// any client can type a marker, so a receipt, call record or keyboard from anyone else is plain text.
import { isRecord } from '../model/guards';
import { get } from 'svelte/store';
import type { ChatMessage, ChatSummary } from '../model/types';
import { parseCallRecord, parseCryptoPayment, stripBotKeyboard } from './content';
import { currentUser } from '../session/routes';
import type { User } from '../model/types';


export function isBotUser(user: User | null | undefined): boolean {
  if (!user) return false;
  return user.is_bot === true || (isRecord(user.profile_extra) && Boolean(user.profile_extra.is_bot));
}

/** The sender's user record as this chat shows it (the signed-in user for own messages). */
export function senderOf(message: ChatMessage, summary: ChatSummary | null | undefined): User | undefined {
  const id = message.sender_id;
  if (!id) return undefined;
  const me = get(currentUser);
  if (me?.id === id) return me;
  if (summary?.peer?.id === id) return summary.peer;
  return summary?.members?.find((m) => m.user_id === id || m.user?.id === id)?.user;
}

const memberIds = (summary: ChatSummary | null | undefined) =>
  new Set([summary?.peer?.id, get(currentUser)?.id, ...(summary?.members ?? []).flatMap((m) => [m.user_id, m.user?.id])].filter(Boolean));

/** A receipt counts only when its named payer sent it. */
export function isTrustedPayment(message: ChatMessage, summary: ChatSummary | null | undefined): boolean {
  const record = parseCryptoPayment(message.text ?? '');
  const sender = senderOf(message, summary);
  return record !== null && record.from_username !== '' && sender?.username?.replace(/^@+/, '') === record.from_username;
}

/** A call record counts only from one of its two parties, both of whom belong to the chat. */
export function isTrustedCallRecord(message: ChatMessage, summary: ChatSummary | null | undefined): boolean {
  const record = parseCallRecord(message.text ?? '');
  if (!record || !message.sender_id) return false;
  const members = memberIds(summary);
  const parties = [record.caller_id, record.callee_id];
  return parties.includes(message.sender_id) && parties.every((id) => members.has(id));
}

/** Inline keyboards are written by the service for bot messages only. */
export const isTrustedKeyboard = (message: ChatMessage, summary: ChatSummary | null | undefined) =>
  isBotUser(senderOf(message, summary));

/** A service record in the text that its sender was not entitled to write. */
export function hasUntrustedRecord(message: ChatMessage, summary: ChatSummary | null | undefined): boolean {
  const text = message.text ?? '';
  if (parseCryptoPayment(text)) return !isTrustedPayment(message, summary);
  if (parseCallRecord(text)) return !isTrustedCallRecord(message, summary);
  return false;
}

/** The text to render: a keyboard suffix from anyone but a bot is dropped. */
export function trustedText(message: ChatMessage, summary: ChatSummary | null | undefined): string {
  const text = message.text ?? '';
  return isTrustedKeyboard(message, summary) ? text : stripBotKeyboard(text);
}
