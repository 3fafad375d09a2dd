// The one-line summary of a quoted message (bubble quotes, the reply and edit bars) and the short vibration.
import { callRecordLabel, isMessageGone, isVoiceContent, parseCallRecord, parseMessageContent, textWithoutKeyboard } from '../core/messages';
import { withoutDirectionControls, type ChatMessage } from '../core/model';

const MAX = 90;

/** A bubble's quote: the quoted message's summary; "deleted" once it is gone, "Сообщение" while it is not loaded. */
export function quotePreviewText(quoted: ChatMessage | undefined, quotedId: string, viewerUserId: string): string {
  if (quoted && !isMessageGone(quoted.id)) return replyPreviewText(quoted.text, quoted.sender_id, viewerUserId);
  return isMessageGone(quotedId) ? 'Сообщение удалено' : 'Сообщение';
}

export function replyPreviewText(text: string | undefined, senderId: string | undefined, viewerUserId: string): string {
  const source = text ?? '';
  const call = parseCallRecord(source);
  if (call) return callRecordLabel(call, senderId !== undefined && senderId !== '' && senderId === viewerUserId);
  const caption = withoutDirectionControls(textWithoutKeyboard(source)).trim();
  if (caption !== '') return caption.length > MAX ? `${caption.slice(0, MAX)}...` : caption;
  const content = parseMessageContent(source);
  switch (content.type) {
    case 'photo':
      return 'Фото';
    case 'video':
      return 'Видео';
    case 'video_note':
      return 'Видеокружок';
    case 'audio':
      return isVoiceContent(content) ? 'Голосовое' : content.name || 'Аудиофайл';
    case 'document':
      return content.name || 'Файл';
    case 'sticker':
      return 'Стикер';
    default:
      return 'Сообщение';
  }
}

export const HAPTIC_SEND_LATER = 16;
export const HAPTIC_CHOICE = 9;
export const HAPTIC_SWIPE_ARMED = 7;

export function hapticTap(ms = 12): void {
  try {
    navigator.vibrate?.(ms);
  } catch {
    // Vibration is a nicety; a platform that refuses it changes nothing.
  }
}
