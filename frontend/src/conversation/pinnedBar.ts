// Which pin the bar shows and where a tap moves it.
import type { PinnedMessage } from '../core/messages';
import { messagePreviewText } from '../core/messages';

export const shownPinIndex = (activeIndex: number, count: number) => (count > 0 ? Math.max(0, Math.min(activeIndex, count - 1)) : 0);

/** The index after a tap: the next pin, round the list. */
export const nextPinIndex = (activeIndex: number, count: number) => (count > 1 ? (shownPinIndex(activeIndex, count) + 1) % count : 0);

export function pinLabel(pin: PinnedMessage | undefined): string {
  const message = pin?.message;
  if (!message || typeof message !== 'object') return 'Сообщение';
  return messagePreviewText(String(message.text ?? ''), Boolean(message.deleted_at));
}
