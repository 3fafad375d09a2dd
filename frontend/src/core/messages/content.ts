// The message text formats: rich content travels as a marker plus JSON inside the plain text.
import { isRecord, textOr } from '../model/guards';
import { visibleFileName } from '../model/hiddenCharacters';
import { absoluteMediaUrl } from '../platform/mediaUrl';
import { SERVICE_WEB_HOST } from './linkHosts';
import { normalizeSticker, normalizeStickerPack, singleStickerPack, type Sticker, type StickerPack } from './stickers';

export const ATTACH_MARKER = '[[attach]]';
export const VIDEO_NOTE_MARKER = '[[video_note]]';
export const VCIRCLE_MARKER = '[[vcircle]]';
export const STICKER_MARKER = '[[sticker]]';
export const CRYPTO_PAYMENT_MARKER = '[[crypto_payment]]';
export const CALL_MARKER = '[[call]]';
export const POLL_PREFIX = '📊 ';
const KEYBOARD_START = '\u200B[[fm:';
const MEDIA_MARKERS = [ATTACH_MARKER, VIDEO_NOTE_MARKER, VCIRCLE_MARKER, STICKER_MARKER] as const;

export type ItemKind = 'image' | 'video' | 'audio' | 'document';
export type ContentType = 'text' | 'photo' | 'video' | 'audio' | 'document' | 'video_note' | 'sticker' | 'crypto_payment';

export interface AttachmentItem {
  readonly kind: ItemKind;
  readonly url: string;
  readonly name: string;
  readonly size: number;
  readonly mime: string;
  readonly voice?: true;
  /** A picture's size in pixels, when its sender told it. */
  readonly width?: number;
  readonly height?: number;
}

export interface AttachmentPayload {
  readonly v: 1;
  readonly items: readonly AttachmentItem[];
  readonly caption?: string;
}

export interface VideoNotePayload {
  readonly type: 'video_note';
  readonly url: string;
  readonly durationSec: number;
  readonly camera: 'front' | 'back';
  readonly mime: string;
}

export interface StickerMessage {
  readonly v: 1;
  readonly sticker: Sticker;
  readonly pack_id?: string;
  readonly pack_title?: string;
  readonly pack: StickerPack;
}

export interface CryptoPaymentPayload {
  readonly v: 1;
  readonly coin: 'ton' | 'usdt';
  readonly network: 'ton' | 'trc';
  readonly tx_hash: string;
  readonly status: 'pending' | 'completed' | 'failed';
  readonly amount: string;
  readonly from_username: string;
  readonly to_username: string;
}

export interface CallRecordPayload {
  readonly v: 1;
  readonly call_id: string;
  readonly caller_id: string;
  readonly callee_id: string;
  readonly kind: 'voice' | 'video';
  readonly status: 'ended' | 'missed' | 'cancelled';
  readonly duration_ms: number;
  readonly started_at?: string;
  readonly ended_at?: string;
}

export interface InlineKeyboardButton {
  readonly text: string;
  readonly callback_data?: string;
  readonly url?: string;
  readonly chat_username?: string;
}

export interface MessageContent {
  readonly type: ContentType;
  readonly caption: string;
  readonly url?: string;
  readonly name?: string;
  readonly size?: number;
  readonly mime?: string;
  readonly items?: readonly AttachmentItem[];
  readonly durationSec?: number;
  readonly sticker?: Sticker;
  readonly stickerPack?: StickerPack;
}

type Rec = Record<string, unknown>;
const filled = (v: unknown) => typeof v === 'string' && v.trim() !== '';

/** The JSON record after a marker at the start of the text, or null. */
function recordAfter(text: string, marker: string): Rec | null {
  if (!text.startsWith(marker)) return null;
  try {
    const value: unknown = JSON.parse(text.slice(marker.length));
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

const EXTENSIONS: Readonly<Record<Exclude<ItemKind, 'document'>, readonly string[]>> = {
  image: ['jpg', 'jpeg', 'png', 'webp', 'gif', 'avif', 'heic', 'heif', 'bmp'],
  video: ['mp4', 'mov', 'webm', 'mkv', 'm4v', '3gp', '3gpp', 'avi'],
  audio: ['mp3', 'm4a', 'aac', 'ogg', 'wav', 'flac', 'opus', 'oga'],
};

function extensionOf(name: string): string {
  const bare = name.split(/[?#]/)[0];
  const dot = bare.lastIndexOf('.');
  return dot < 0 ? '' : bare.slice(dot + 1).toLowerCase();
}

export function itemKindOf(mime: string | undefined, name: string | undefined): ItemKind {
  const m = (mime ?? '').toLowerCase();
  for (const kind of ['image', 'video', 'audio'] as const) if (m.startsWith(`${kind}/`)) return kind;
  const ext = extensionOf(name ?? '');
  for (const kind of ['image', 'video', 'audio'] as const) if (ext && EXTENSIONS[kind].includes(ext)) return kind;
  return 'document';
}

export const isVoiceItem = (item: Pick<AttachmentItem, 'name' | 'voice'>) =>
  item.voice === true || /^voice[-.]/.test(item.name ?? '');

export const isAudioFile = (name: string | undefined, mime: string | undefined) =>
  (mime ?? '').toLowerCase().startsWith('audio/') || EXTENSIONS.audio.includes(extensionOf(name ?? ''));

export const isMusicItem = (item: AttachmentItem) =>
  !isVoiceItem(item) && (item.kind === 'audio' || (item.kind === 'document' && isAudioFile(item.name, item.mime)));

export function contentTypeOfItems(items: readonly AttachmentItem[]): ContentType {
  const kind = items[0]?.kind;
  if (kind === 'image') return 'photo';
  if (kind === 'video' || kind === 'audio') return kind;
  return 'document';
}

export function isVoiceContent(content: MessageContent): boolean {
  if (content.type !== 'audio') return false;
  const audio = (content.items ?? []).filter((i) => i.kind === 'audio');
  if (audio.length > 0) return audio.every(isVoiceItem);
  return /^voice[-.]/.test(content.name ?? '');
}

export function urlBaseName(url: string): string {
  const path = url.split(/[?#]/)[0];
  const last = path.slice(path.lastIndexOf('/') + 1);
  try {
    return decodeURIComponent(last) || 'file';
  } catch {
    return last || 'file';
  }
}

const isPixels = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

function readItem(raw: unknown): AttachmentItem | null {
  if (!isRecord(raw) || !filled(raw.url)) return null;
  const kind = (['image', 'video', 'audio', 'document'] as const).find((k) => k === raw.kind);
  const name = visibleFileName(textOr(raw.name));
  const mime = textOr(raw.mime);
  const item: AttachmentItem = {
    kind: kind ?? itemKindOf(mime, name),
    url: absoluteMediaUrl(textOr(raw.url)),
    name,
    size: typeof raw.size === 'number' && Number.isFinite(raw.size) ? raw.size : 0,
    mime,
  };
  const sized = isPixels(raw.width) && isPixels(raw.height) ? { ...item, width: raw.width, height: raw.height } : item;
  return raw.voice === true ? { ...sized, voice: true } : sized;
}

export function parseAttachments(text: string): AttachmentPayload | null {
  const rec = recordAfter(text, ATTACH_MARKER);
  if (!rec || rec.v !== 1 || !Array.isArray(rec.items) || rec.items.length === 0) return null;
  const items = rec.items.map(readItem).filter((i): i is AttachmentItem => i !== null);
  if (items.length === 0) return null;
  return filled(rec.caption) ? { v: 1, items, caption: textOr(rec.caption) } : { v: 1, items };
}

export function buildAttachmentText(payload: AttachmentPayload): string {
  const items = payload.items.map((i) => ({
    kind: i.kind,
    url: i.url,
    name: i.name,
    size: i.size,
    mime: i.mime,
    ...(i.voice ? { voice: true } : {}),
    ...(i.width && i.height ? { width: i.width, height: i.height } : {}),
  }));
  const caption = payload.caption ?? '';
  return ATTACH_MARKER + JSON.stringify(caption !== '' ? { v: 1, items, caption } : { v: 1, items });
}

export function normalizeVideoNote(rec: Rec | null): VideoNotePayload | null {
  if (!rec || !filled(rec.url) || typeof rec.durationSec !== 'number' || !Number.isFinite(rec.durationSec)) return null;
  if (rec.camera !== 'front' && rec.camera !== 'back') return null;
  return { type: 'video_note', url: absoluteMediaUrl(textOr(rec.url)), durationSec: rec.durationSec, camera: rec.camera, mime: textOr(rec.mime) };
}

export function parseVideoNote(text: string): VideoNotePayload | null {
  return normalizeVideoNote(recordAfter(text, VIDEO_NOTE_MARKER)) ?? normalizeVideoNote(recordAfter(text, VCIRCLE_MARKER));
}

export function buildVideoNoteText(note: Omit<VideoNotePayload, 'type'>): string {
  const { url, durationSec, camera, mime } = note;
  return VIDEO_NOTE_MARKER + JSON.stringify({ type: 'video_note', url, durationSec, camera, mime });
}

export function parseStickerMessage(text: string): StickerMessage | null {
  const rec = recordAfter(text, STICKER_MARKER);
  const sticker = rec && rec.v === 1 ? normalizeSticker(rec.sticker) : null;
  if (!rec || !sticker) return null;
  const pack = normalizeStickerPack(rec.pack) ?? singleStickerPack(sticker, rec.pack_id, rec.pack_title);
  return { v: 1, sticker, pack_id: pack.id, pack_title: pack.title, pack };
}

export function buildStickerText(sticker: Sticker, pack?: StickerPack | null): string {
  const normalized = pack ? normalizeStickerPack(pack) : null;
  const source = normalized ?? pack;
  const body = source
    ? { v: 1, sticker, pack_id: source.id, pack_title: source.title, pack: normalized ?? undefined }
    : { v: 1, sticker };
  return STICKER_MARKER + JSON.stringify(body);
}

const stripAt = (v: unknown) => textOr(v).replace(/^@+/, '');

export function parseCryptoPayment(text: string): CryptoPaymentPayload | null {
  const rec = recordAfter(text.trimStart(), CRYPTO_PAYMENT_MARKER);
  if (!rec || rec.v !== 1) return null;
  const amount = typeof rec.amount === 'number' ? String(rec.amount) : textOr(rec.amount).trim();
  const txHash = textOr(rec.tx_hash).trim();
  if (txHash === '') return null;
  if ((rec.coin !== 'ton' && rec.coin !== 'usdt') || (rec.network !== 'ton' && rec.network !== 'trc')) return null;
  if (rec.status !== 'pending' && rec.status !== 'completed' && rec.status !== 'failed') return null;
  return {
    v: 1,
    coin: rec.coin,
    network: rec.network,
    tx_hash: txHash,
    status: rec.status,
    amount,
    from_username: stripAt(rec.from_username),
    to_username: stripAt(rec.to_username),
  };
}

export function parseCallRecord(text: string): CallRecordPayload | null {
  const rec = recordAfter(text, CALL_MARKER);
  if (!rec || rec.v !== 1 || ![rec.call_id, rec.caller_id, rec.callee_id].every(filled)) return null;
  if ((rec.kind !== 'voice' && rec.kind !== 'video') || !['ended', 'missed', 'cancelled'].includes(textOr(rec.status))) return null;
  const ms = typeof rec.duration_ms === 'number' && Number.isFinite(rec.duration_ms) ? Math.max(0, rec.duration_ms) : 0;
  return {
    v: 1,
    call_id: textOr(rec.call_id),
    caller_id: textOr(rec.caller_id),
    callee_id: textOr(rec.callee_id),
    kind: rec.kind,
    status: rec.status as CallRecordPayload['status'],
    duration_ms: ms,
    ...(filled(rec.started_at) ? { started_at: textOr(rec.started_at) } : {}),
    ...(filled(rec.ended_at) ? { ended_at: textOr(rec.ended_at) } : {}),
  };
}

export interface BotKeyboardSuffix {
  readonly body: string;
  readonly rows: readonly (readonly InlineKeyboardButton[])[];
}

/** Where a keyboard suffix that ends the text begins, or -1. */
function finalSuffixStart(text: string): number {
  if (!text.endsWith(']]')) return -1;
  return text.lastIndexOf(KEYBOARD_START);
}

function keyboardRows(json: string): BotKeyboardSuffix['rows'] | null {
  try {
    const value: unknown = JSON.parse(json);
    if (!isRecord(value)) return null;
    return Array.isArray(value.inline_keyboard) ? (value.inline_keyboard as InlineKeyboardButton[][]) : [];
  } catch {
    return null;
  }
}

export function stripBotKeyboard(text: string): string {
  const final = finalSuffixStart(text);
  const at = final >= 0 ? final : text.indexOf(KEYBOARD_START);
  return at < 0 ? text : text.slice(0, at).trimEnd();
}

export function parseBotKeyboardSuffix(text?: string | null): BotKeyboardSuffix {
  const t = text ?? '';
  const final = finalSuffixStart(t);
  const at = final >= 0 ? final : t.indexOf(KEYBOARD_START);
  if (at < 0) return { body: t, rows: [] };
  const rest = t.slice(at + KEYBOARD_START.length);
  const end = rest.lastIndexOf(']]');
  const rows = end < 0 ? null : keyboardRows(rest.slice(0, end));
  if (rows === null) return { body: stripBotKeyboard(t), rows: [] };
  return { body: t.slice(0, at).trimEnd(), rows };
}

const MEDIA_LINK = /(?:https?:\/\/\S*?\/uploads\/\S+|\/uploads\/\S+)/i;

export function parseMediaLink(text: string): MessageContent | null {
  const trimmed = text.trim();
  const match = MEDIA_LINK.exec(trimmed);
  if (!match) return null;
  const url = absoluteMediaUrl(match[0]);
  const name = urlBaseName(match[0]);
  const kind = itemKindOf(undefined, name);
  if (kind === 'document') return null;
  const caption = trimmed.replace(match[0], '').replace(name, '').trim();
  const item: AttachmentItem = { kind, url, name, size: 0, mime: '' };
  return { type: contentTypeOfItems([item]), caption, url, name, size: 0, mime: '', items: [item] };
}

export function markerPrefixText(text: string): string {
  const t = text.trim();
  for (const marker of MEDIA_MARKERS) {
    const at = t.indexOf(marker);
    if (at === 0) return '';
    if (at > 0) return t.slice(0, at).trim();
  }
  return t;
}

export function parseMessageContent(text: string): MessageContent {
  if (parseCryptoPayment(text)) return { type: 'crypto_payment', caption: '' };
  const sticker = parseStickerMessage(text);
  if (sticker) {
    const s = sticker.sticker;
    return { type: 'sticker', caption: '', url: s.url, name: s.name, size: s.size, mime: s.mime, sticker: s, stickerPack: sticker.pack };
  }
  const note = parseVideoNote(text);
  if (note) return { type: 'video_note', caption: '', url: note.url, durationSec: note.durationSec, mime: note.mime };
  const attachment = parseAttachments(text);
  if (attachment) {
    const first = attachment.items[0];
    return {
      type: contentTypeOfItems(attachment.items),
      caption: (attachment.caption ?? '').trim(),
      url: first.url,
      name: first.name,
      size: first.size,
      mime: first.mime,
      items: attachment.items,
    };
  }
  const link = parseMediaLink(text);
  if (link) return link;
  if (markerPrefixText(text) === '' && MEDIA_MARKERS.some((m) => text.includes(m))) return { type: 'text', caption: '' };
  return { type: 'text', caption: text };
}

export function attachmentCaption(text: string): string {
  const attachment = parseAttachments(text);
  if (attachment) return (attachment.caption ?? '').trim();
  for (const marker of [VIDEO_NOTE_MARKER, VCIRCLE_MARKER]) {
    const at = text.indexOf(marker);
    if (at === 0) return '';
    if (at > 0) return text.slice(0, at).trim();
  }
  return text;
}

export function textWithoutKeyboard(text: string): string {
  const content = parseMessageContent(text);
  return content.type === 'text' ? stripBotKeyboard(text) : stripBotKeyboard(content.caption);
}

/** The chat a button names: its chat_username, or a "/@name" link on the service's own web host. */
export function buttonChatUsername(button: InlineKeyboardButton): string | null {
  const named = textOr(button.chat_username).replace(/^@+/, '');
  if (named !== '') return named;
  if (!filled(button.url)) return null;
  try {
    const url = new URL(textOr(button.url).trim());
    if (url.hostname.toLowerCase() !== SERVICE_WEB_HOST || !url.pathname.startsWith('/@')) return null;
    const name = url.pathname.slice(2).split('/')[0];
    return name === '' ? null : name;
  } catch {
    return null;
  }
}

export const isExternalLinkButton = (button: InlineKeyboardButton) =>
  filled(button.url) && buttonChatUsername({ ...button, chat_username: undefined }) === null;

/** A button link the keyboard view may open: http and https only, never script or data addresses. */
export function safeButtonUrl(button: InlineKeyboardButton): string | null {
  if (!isExternalLinkButton(button)) return null;
  try {
    const url = new URL(textOr(button.url).trim());
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

export function buttonKey(button: InlineKeyboardButton, index: number): string {
  const tail = button.callback_data || button.url || button.chat_username || String(index);
  return `${button.text}:${tail}`;
}
