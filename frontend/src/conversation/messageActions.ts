// Which menu items a message allows in the open chat, where the menu stands, and what a saved file is named.
import type { ChatMessage } from '../core/model';
import { isRecord } from '../core/model';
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

export type DownloadKind = 'file' | 'photo' | 'video' | 'audio' | 'voice' | 'video_note';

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

const MIME_EXTENSIONS: Readonly<Record<string, string>> = {
  'application/pdf': 'pdf',
  'application/zip': 'zip',
  'application/json': 'json',
  'text/plain': 'txt',
  'text/csv': 'csv',
  'application/msword': 'doc',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document': 'docx',
  'application/vnd.ms-excel': 'xls',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet': 'xlsx',
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'audio/mpeg': 'mp3',
  'audio/ogg': 'ogg',
  'video/mp4': 'mp4',
  'video/webm': 'webm',
};

/** The extension of the last path segment of a name or address, when it is a plain one. */
function nameExtension(name: string): string {
  const base = name.split(/[?#]/)[0].split('/').pop() ?? '';
  const dot = base.lastIndexOf('.');
  const ext = dot > 0 ? base.slice(dot + 1).toLowerCase() : '';
  return /^[a-z0-9]{1,8}$/.test(ext) ? ext : '';
}

/** The extension a saved file gets from its kind and the type of the bytes read. */
export function savedExtension(kind: DownloadKind, mime: string, name = ''): string {
  const type = mime.toLowerCase();
  if (kind === 'photo') return type.includes('png') ? 'png' : 'jpg';
  if (kind === 'audio' || kind === 'voice') return type.includes('ogg') ? 'ogg' : 'mp3';
  if (kind === 'file') {
    const fromName = nameExtension(name);
    if (fromName !== '') return fromName;
    const fromMime = MIME_EXTENSIONS[type.split(';')[0].trim()];
    if (fromMime) return fromMime;
  }
  if (type.includes('webm')) return 'webm';
  if (type.includes('mp4') || type.includes('mpeg')) return 'mp4';
  if (type.includes('quicktime')) return 'mov';
  return 'mp4';
}

export const savedFileName = (kind: DownloadKind, mime: string, now: number, name = '') => `${kind}-${now}.${savedExtension(kind, mime, name)}`;

/** The reaction a tap sends: the emoji, or an empty one that removes the user's own. */
export function reactionValue(message: ChatMessage, emoji: string, remove: boolean): string {
  if (remove) return '';
  const reactions = Array.isArray(message.reactions) ? message.reactions : [];
  return reactions.some((r) => isRecord(r) && r.emoji === emoji && r.mine === true) ? '' : emoji;
}
