// Saving a message's file on the device under a safe name: one rule for the message menu and the media viewer.
import { visibleFileName } from '../model/hiddenCharacters';
import { fetchMediaBlob, saveBlobToDevice } from './mediaBlob';
import { absoluteMediaUrl } from './mediaUrl';
import { isAndroidHost } from './platform';

export type DownloadKind = 'file' | 'photo' | 'video' | 'audio' | 'voice' | 'video_note';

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

/** Far below every file system's 255 bytes, so the browser never falls back to asking where to save. */
const MAX_NAME_BYTES = 150;
// Path separators and the characters Windows refuses in a name.
const UNSAFE = /[\\/:*?"<>|]/g;
// Device names Windows will not create as files, whatever extension follows.
const RESERVED = /^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³])$/i;
const PLAIN_EXTENSION = /\.([a-z0-9]{1,8})$/i;

/** The extension of the last path segment of a name or address, when it is a plain one. */
function nameExtension(name: string): string {
  const base = name.split(/[?#]/)[0].split('/').pop() ?? '';
  const found = PLAIN_EXTENSION.exec(base);
  return found && found.index > 0 ? found[1].toLowerCase() : '';
}

const mimeExtension = (mime: string) => MIME_EXTENSIONS[mime.toLowerCase().split(';')[0].trim()] ?? '';

/** The extension a saved file gets from its kind and the type of the bytes read. */
export function savedExtension(kind: DownloadKind, mime: string, name = ''): string {
  const type = mime.toLowerCase();
  if (kind === 'photo') return type.includes('png') ? 'png' : 'jpg';
  if (kind === 'audio' || kind === 'voice') return type.includes('ogg') ? 'ogg' : 'mp3';
  if (kind === 'file') {
    const known = nameExtension(name) || mimeExtension(type);
    if (known) return known;
  }
  if (type.includes('webm')) return 'webm';
  if (type.includes('mp4') || type.includes('mpeg')) return 'mp4';
  if (type.includes('quicktime')) return 'mov';
  return 'mp4';
}

/** The longest start of `text` that fits in `bytes` bytes of UTF-8, never splitting a character. */
function cutToBytes(text: string, bytes: number): string {
  const encoder = new TextEncoder();
  let out = '';
  let used = 0;
  for (const char of text) {
    used += encoder.encode(char).length;
    if (used > bytes) break;
    out += char;
  }
  return out;
}

const trimEnds = (text: string) => text.replace(/^[\s.]+/u, '').replace(/[\s.]+$/u, '');

/** The sender's file name as one safe, bounded path segment; empty when nothing usable is left. */
export function safeFileName(name: string): string {
  const clean = trimEnds(visibleFileName(name).replace(UNSAFE, '_'));
  if (clean === '') return '';
  const ext = PLAIN_EXTENSION.exec(clean);
  const tail = ext && ext.index > 0 ? ext[0] : '';
  let stem = clean.slice(0, clean.length - tail.length);
  if (RESERVED.test(stem.split('.')[0])) stem = `_${stem}`;
  stem = trimEnds(cutToBytes(stem, MAX_NAME_BYTES - new TextEncoder().encode(tail).length));
  return stem === '' ? '' : stem + tail;
}

export interface SavedFileSource {
  readonly kind: DownloadKind;
  /** The sender's file name, when the message carries one. */
  readonly name: string;
  /** The file's address: its extension helps when the name has none. */
  readonly url: string;
}

/** A document keeps the sender's name (made safe); anything else, or a name with nothing left, gets kind and time. */
export function savedFileName(source: SavedFileSource, mime: string, now: number): string {
  const named = source.kind === 'file' ? safeFileName(source.name) : '';
  if (named === '') return `${source.kind}-${now}.${savedExtension(source.kind, mime, source.url)}`;
  if (nameExtension(named) !== '') return named;
  const ext = nameExtension(source.url) || mimeExtension(mime);
  return ext ? `${named}.${ext}` : named;
}

/** Reads a message's file and saves it; answers the name it was saved under. */
export async function saveMediaFile(url: string, kind: DownloadKind = 'file', name = ''): Promise<string> {
  const abs = absoluteMediaUrl(url.trim());
  if (abs === '') throw new Error('Не удалось определить адрес файла');
  const blob = await fetchMediaBlob('', abs);
  const fileName = savedFileName({ kind, name, url: abs }, blob.type, Date.now());
  await saveBlobToDevice(blob, fileName);
  return fileName;
}

/** The toast after a save: where the file went, by the name it got. */
export const savedFileNotice = (what: string, fileName: string) =>
  isAndroidHost() ? `${what} в галерее` : `${what} в «Загрузки»: ${fileName}`;
