// Which menu items a message allows in the open chat, where the menu stands, and which file a save takes.
import type { ChatMessage } from '../core/model';
import { isRecord } from '../core/model';
import type { DownloadKind } from '../core/platform';
import { parseCallRecord, parseCryptoPayment, parseMessageContent } from '../core/messages';

export interface ActionContext {
  readonly signedIn: boolean;
  readonly canSend: boolean;
  readonly own: boolean;
  readonly chatType: string;
  /** A secret chat that is not (or no longer) active. */
  readonly inactiveSecret: boolean;
  /** The text the bubble shows (decrypted in a secret chat). */
  readonly displayedText: string;
  readonly pinAllowed: boolean;
  readonly deleteAllowed: boolean;
  readonly hasSummary: boolean;
}

const isDeleted = (m: ChatMessage) => Boolean(m.deleted_at);
const isServiceRecord = (text: string) => parseCallRecord(text) !== null || parseCryptoPayment(text) !== null;

export function copyText(message: ChatMessage | null | undefined): string {
  if (!message) return '';
  const content = parseMessageContent(message.text ?? '');
  if (content.type === 'text') return (message.text ?? '').trim();
  return content.caption.trim() || (content.url ?? '').trim();
}

export function canEditMessage(m: ChatMessage | null | undefined, ctx: ActionContext): boolean {
  if (!m) return false;
  const text = m.text ?? '';
  return (
    ctx.signedIn &&
    ctx.canSend &&
    ctx.own &&
    !isDeleted(m) &&
    !m.id.startsWith('local:') &&
    !isServiceRecord(text) &&
    parseMessageContent(text).type === 'text' &&
    !ctx.inactiveSecret &&
    ctx.displayedText.trim() !== ''
  );
}

export function canForwardMessage(m: ChatMessage | null | undefined, ctx: ActionContext): boolean {
  if (!m) return false;
  const text = m.text ?? '';
  return ctx.chatType !== 'secret' && !isDeleted(m) && !isServiceRecord(text) && text.trim() !== '';
}

export const canPinMessage = (m: ChatMessage | null | undefined, ctx: ActionContext) =>
  Boolean(m) && ctx.pinAllowed && !isDeleted(m!) && !m!.comment_root_id;

export function canDeleteForAll(m: ChatMessage | null | undefined, ctx: ActionContext): boolean {
  if (!m || !ctx.signedIn || !ctx.hasSummary) return false;
  return ctx.chatType === 'direct' || ctx.chatType === 'secret' || ctx.own || ctx.deleteAllowed;
}


export interface DownloadTarget {
  readonly url: string;
  readonly kind: DownloadKind;
  /** The file's own name, when the message carries one. */
  readonly name: string;
}

/** The file behind a media message; none for text, stickers and payments. */
export function downloadTarget(message: ChatMessage | null | undefined): DownloadTarget | null {
  if (!message) return null;
  const content = parseMessageContent(message.text ?? '');
  const url = content.url ?? '';
  if (url === '' || content.type === 'text' || content.type === 'sticker' || content.type === 'crypto_payment') return null;
  if (content.type === 'document') {
    const item = content.items?.find((i) => i.kind === 'document');
    return { url: item?.url ?? url, kind: 'file', name: item?.name ?? content.name ?? '' };
  }
  return { url, kind: content.type, name: content.name ?? '' };
}

export const QUICK_REACTIONS = ['❤️', '👍', '👎', '🔥', '🥰', '👏'] as const;

export const MENU_WIDTH = 232;
export const MENU_ROW = 44;

export interface MenuRows {
  readonly canSend: boolean;
  readonly canEdit: boolean;
  readonly canCopy: boolean;
  readonly canForward: boolean;
  readonly canPin: boolean;
  readonly canDeleteForAll: boolean;
}

/** Where the menu box stands for a press at (x, y): inside the window, clear of the header. */
export function menuPosition(x: number, y: number, rows: MenuRows, view: { width: number; height: number } | null): { x: number; y: number } {
  if (!view) return { x: 12, y: 120 };
  const width = Math.min(MENU_WIDTH, view.width - 24);
  const count = [rows.canSend, rows.canEdit, rows.canCopy, rows.canForward, rows.canPin, true, rows.canDeleteForAll].filter(Boolean).length;
  const height = 46 + count * MENU_ROW + 52;
  return {
    x: Math.max(12, Math.min(x - width / 2, view.width - width - 12)),
    y: Math.max(64, Math.min(y - 46, view.height - height - 18)),
  };
}

/** The reaction a tap sends: the emoji, or an empty one that removes the user's own. */
export function reactionValue(message: ChatMessage, emoji: string, remove: boolean): string {
  if (remove) return '';
  const reactions = Array.isArray(message.reactions) ? message.reactions : [];
  return reactions.some((r) => isRecord(r) && r.emoji === emoji && r.mine === true) ? '' : emoji;
}
