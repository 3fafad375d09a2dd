// Which pin the bar shows and where a tap moves it.
import type { PinnedMessage } from '../core/messages';
import { messagePreviewOf } from '../core/messages';
import type { ChatSummary } from '../core/model';

export const shownPinIndex = (activeIndex: number, count: number) => (count > 0 ? Math.max(0, Math.min(activeIndex, count - 1)) : 0);

/** The index after a tap: the next pin, round the list. */
export const nextPinIndex = (activeIndex: number, count: number) => (count > 1 ? (shownPinIndex(activeIndex, count) + 1) % count : 0);

/** The pinned message's line, under the bubble's trust rule for service records. */
export function pinLabel(pin: PinnedMessage | undefined, summary: ChatSummary | null | undefined): string {
  const message = pin?.message;
  if (!message || typeof message !== 'object') return 'Сообщение';
  return messagePreviewOf({ ...message, text: String(message.text ?? '') }, summary, Boolean(message.deleted_at));
}
