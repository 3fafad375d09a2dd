// Opening a chat named by a link (the web start address): a chat the user cannot open stays closed, with a reason.
import { api } from '../api/api';
import { ensureMessageInChat, seedChatPreviewMessage } from '../messages/messages';
import { readChatSummary } from '../model/readers';
import { asApiError, isNotFoundError } from '../platform/errors';
import { errorMessageText, showError, showToast } from '../platform/toasts';
import { openChat } from '../session/routes';
import { findChat } from './chats';

export const CHAT_NOT_FOUND_TEXT = 'Чат не найден';

/** Whether the server says the chat is not there for this user (or the id could never name one). */
function isMissingChat(error: unknown): boolean {
  const e = asApiError(error);
  return isNotFoundError(error) || e?.status === 403 || e?.code === 'invalid_input';
}

/** Opens the chat when the user has it; otherwise shows why and leaves the current screen as it is. */
export async function openChatFromLink(chatId: string, messageId?: string): Promise<boolean> {
  if (!findChat(chatId)) {
    try {
      if (!readChatSummary(await api.getChat(chatId))) throw new Error('not found');
    } catch (error) {
      showToast(isMissingChat(error) ? CHAT_NOT_FOUND_TEXT : errorMessageText(error), 'error');
      return false;
    }
  }
  seedChatPreviewMessage(chatId, messageId);
  openChat(chatId, { messageId });
  if (messageId) await ensureMessageInChat(chatId, messageId).catch((error: unknown) => showError(error));
  return true;
}
