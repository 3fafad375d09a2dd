// Short Russian texts for messages, calls, payments, people and times.
import {
  isAudioFile,
  isVoiceContent,
  parseCallRecord,
  parseCryptoPayment,
  parseMessageContent,
  POLL_PREFIX,
  stripBotKeyboard,
  type CallRecordPayload,
  type CryptoPaymentPayload,
} from './content';
import { withoutDirectionControls } from '../model/hiddenCharacters';
import type { ChatMessage, ChatSummary } from '../model/types';
import { hasUntrustedRecord, trustedText } from './trustedContent';

const PREVIEW_UNITS = 80;

type Person = { readonly first_name?: string; readonly last_name?: string; readonly username?: string } | null | undefined;

// A message's own words, without direction controls that would turn the rest of the line around.
function cut(text: string): string {
  const shown = withoutDirectionControls(text);
  return shown.length > PREVIEW_UNITS ? `${shown.slice(0, PREVIEW_UNITS)}...` : shown;
}

export function cryptoAmountLabel(p: CryptoPaymentPayload): string {
  const coin = p.coin === 'ton' ? 'TON' : 'USDT';
  return p.amount === '' ? coin : `${p.amount} ${coin}`;
}

export function cryptoPaymentPreview(text: string): string | null {
  const p = parseCryptoPayment(text);
  return p ? `Перевод ${cryptoAmountLabel(p)}` : null;
}

export function callDurationText(ms: number): string {
  const s = Math.max(0, Math.round(ms / 1000));
  if (s < 60) return `${s} сек.`;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export function callPreviewText(text: string): string | null {
  const r = parseCallRecord(text);
  if (!r) return null;
  if (r.status === 'ended') return `Звонок, ${callDurationText(r.duration_ms)}`;
  return r.status === 'cancelled' ? 'Отменённый вызов' : 'Пропущенный вызов';
}

export function callRecordLabel(r: CallRecordPayload, outgoing: boolean): string {
  const word = r.kind === 'video' ? 'видеозвонок' : 'звонок';
  if (r.status === 'ended') return `${outgoing ? 'Исходящий' : 'Входящий'} ${word}`;
  if (r.status === 'cancelled') return 'Вызов отменён';
  return outgoing ? 'Не отвечен' : 'Пропущенный звонок';
}

export function callRecordDetail(r: CallRecordPayload, fallbackTime = ''): string {
  if (r.status === 'cancelled') return 'Звонок не начался';
  if (r.status !== 'ended') return 'Без ответа';
  const at = r.started_at ?? r.ended_at ?? fallbackTime;
  const duration = callDurationText(r.duration_ms);
  return at ? `${formatTime(at)}, ${duration}` : duration;
}

export function messagePreviewText(text: string, deleted = false): string {
  if (deleted) return 'Сообщение удалено';
  if (text.startsWith(POLL_PREFIX)) return text.slice(0, PREVIEW_UNITS);
  const payment = cryptoPaymentPreview(text);
  if (payment) return payment;
  const call = callPreviewText(text);
  if (call) return call;
  const c = parseMessageContent(text);
  switch (c.type) {
    case 'text': {
      // A bot's inline buttons ride at the end of its text; the preview shows only the words.
      const words = stripBotKeyboard(c.caption).trim();
      if (words !== '') return cut(words);
      break;
    }
    case 'sticker':
      return 'Стикер';
    case 'crypto_payment':
      return 'Перевод';
    case 'photo': {
      const images = (c.items ?? []).filter((i) => i.kind === 'image').length;
      return images >= 2 ? `Альбом (${images})` : 'Фото';
    }
    case 'video':
      return 'Видео';
    case 'video_note':
      return 'Видеокружок';
    case 'audio': {
      if (isVoiceContent(c)) return 'Голосовое';
      const name = (c.items ?? []).find((i) => i.kind === 'audio')?.name.trim() || c.name?.trim();
      return name || 'Аудиофайл';
    }
    case 'document':
      return isAudioFile(c.name, c.mime) ? c.name?.trim() || 'Аудиофайл' : 'Файл';
  }
  const t = text.trim();
  if (['[[attach]]', '[[video_note]]', '[[vcircle]]'].some((m) => t.startsWith(m))) return 'Файл';
  return t === '' ? 'Нет сообщений' : cut(t);
}

export type PreviewIcon = 'image' | 'video' | 'mic' | 'file';

export function previewIcon(text: string, deleted = false): PreviewIcon | null {
  if (deleted || parseCryptoPayment(text) || parseCallRecord(text)) return null;
  const c = parseMessageContent(text);
  if (c.type === 'photo') return 'image';
  if (c.type === 'video' || c.type === 'video_note') return 'video';
  if (c.type === 'audio') return isVoiceContent(c) ? 'mic' : 'file';
  return c.type === 'document' ? 'file' : null;
}

export function displayName(user: Person): string {
  if (!user) return '';
  const full = `${user.first_name ?? ''} ${user.last_name ?? ''}`.trim();
  return full || (user.username ?? '');
}

export function initials(user: Person): string {
  if (!user) return '?';
  const both = `${(user.first_name ?? '').trim().charAt(0)}${(user.last_name ?? '').trim().charAt(0)}`.trim();
  return (both || (user.username ?? '').charAt(0) || '?').toUpperCase();
}

const two = (n: number) => String(n).padStart(2, '0');

// One formatter for every bubble and row, built when first asked for: building one costs about a millisecond, and
// the first of a start (it loads the locale's data) some twenty, which the sign-in screen need not wait for.
let timeFormat: Intl.DateTimeFormat | undefined;

/** "14:05"; empty for a time that does not parse. */
export function formatTime(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  timeFormat ??= new Intl.DateTimeFormat('ru-RU', { hour: '2-digit', minute: '2-digit' });
  return timeFormat.format(d);
}

export function isSameDay(a: string | Date, b: string | Date): boolean {
  const [x, y] = [new Date(a), new Date(b)];
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

const yesterdayOf = (now: Date) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);

export function dayLabel(iso: string, now = new Date()): string {
  const d = new Date(iso);
  if (isSameDay(d, now)) return 'Сегодня';
  if (isSameDay(d, yesterdayOf(now))) return 'Вчера';
  const sameYear = d.getFullYear() === now.getFullYear();
  return d.toLocaleDateString('ru-RU', sameYear ? { day: 'numeric', month: 'long' } : { day: 'numeric', month: 'long', year: 'numeric' });
}

export function presenceText(online: boolean, lastSeen?: string | null, hidden = false, now = new Date()): string {
  if (online) return 'в сети';
  const d = new Date(lastSeen ?? '');
  if (hidden || !lastSeen || Number.isNaN(d.getTime()) || d.getFullYear() < 2000) return 'был(а) недавно';
  if (isSameDay(d, now)) return `был(а) в ${formatTime(lastSeen)}`;
  if (isSameDay(d, yesterdayOf(now))) return 'был(а) вчера';
  const day = `${two(d.getDate())}.${two(d.getMonth() + 1)}`;
  return d.getFullYear() === now.getFullYear() ? `был(а) ${day}` : `был(а) ${day}.${String(d.getFullYear()).slice(-2)}`;
}

/** The chat-list line of a message: service records its sender may not write show as their plain text. */
export function messagePreviewOf(message: ChatMessage, summary: ChatSummary | null | undefined, deleted = false): string {
  if (!deleted && hasUntrustedRecord(message, summary)) return cut(message.text?.trim() ?? '');
  return messagePreviewText(trustedText(message, summary), deleted);
}
