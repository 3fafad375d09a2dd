// Forwarding a message: the picker that chooses the targets is plugged in by the chat list's pickers; this
// module sends what was chosen and names the author's ban on forwarding.
import { api } from '../core/api';
import { applyIncomingMessage } from '../core/chats';
import { applySentMessage } from '../core/messages';
import { readChatMessage, readList, recordOrEmpty, type ChatMessage } from '../core/model';
import { asApiError, countText } from '../core/platform';

export interface ForwardChoice {
  readonly chatIds: readonly string[];
  readonly caption: string;
  readonly hideSender: boolean;
}

/** Carries out a chosen forward; answers whether it went through (the picker then closes). */
export type ForwardSend = (choice: ForwardChoice) => Promise<boolean>;

/** Opens the forward picker for a message; each choice the user confirms goes to send. */
export type ForwardPicker = (message: ChatMessage, send: ForwardSend) => void;

let picker: ForwardPicker | null = null;

/** The chat list's forward dialog registers itself here; until one does, the menu offers no forwarding. */
export function setForwardPicker(next: ForwardPicker | null): void {
  picker = next;
}

export const forwardPicker = () => picker;

export const FORWARD_BANNED = 'Автор запретил пересылку своих сообщений';

export function isForwardBan(error: unknown): boolean {
  const err = asApiError(error);
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : String(err?.message ?? '');
  return err?.code === 'forbidden' || message.toLowerCase().includes('forbidden');
}

/** Sends the forward and places the copies in their chats; answers the toast text. */
export async function sendForward(message: ChatMessage, choice: ForwardChoice, userId: string, openChatId: string): Promise<string> {
  const caption = choice.caption.trim();
  const answer = await api.forwardMessage(message.id, choice.chatIds, caption === '' ? null : caption, choice.hideSender);
  const sent = readList(recordOrEmpty(answer).messages, readChatMessage);
  for (const copy of sent) {
    applySentMessage(copy);
    if (userId !== '') applyIncomingMessage(copy, userId, copy.chat_id === openChatId);
  }
  // A caption travels as a message of its own: count chats, not messages.
  const chats = new Set(sent.map((m) => m.chat_id)).size;
  return `Переслано в ${countText(chats || choice.chatIds.length, ['чат', 'чата', 'чатов'])}`;
}
