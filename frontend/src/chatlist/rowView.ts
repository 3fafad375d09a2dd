// What a chat row shows: its title, the line under it (draft, typing, voice chat or last message) and its badges.
import { displayName, formatTime, messagePreviewOf, previewIcon, type TypingEntry, type TypingKind } from '../core/messages';
import type { GroupCallPresence } from '../core/calls';
import type { ChatSummary } from '../core/model';
import { isRecord } from '../core/model';
import { membersText } from '../core/platform';

export const isPersonalChat = (s: ChatSummary) => s.chat.type === 'direct' || s.chat.type === 'secret';

export function chatTitle(s: ChatSummary): string {
  if (s.chat.type === 'saved') return 'Избранное';
  if (isPersonalChat(s) && s.peer) return displayName(s.peer) || 'Без названия';
  const title = typeof s.chat.title === 'string' ? s.chat.title.trim() : '';
  return title || 'Без названия';
}

const VERBS: Readonly<Record<TypingKind, readonly [string, string]>> = {
  typing: ['печатает...', 'печатают...'],
  voice: ['записывает голосовое...', 'записывают голосовое...'],
  video: ['записывает видеосообщение...', 'записывают видеосообщение...'],
  sticker: ['выбирает стикер...', 'выбирают стикер...'],
};

export const typingVerb = (kind: TypingKind, plural = false) => (VERBS[kind] ?? VERBS.typing)[plural ? 1 : 0];

export interface Typer {
  readonly userId: string;
  readonly entry: TypingEntry;
}

/** The most frequent kind; a tie goes to the kind met first. */
export function leadingKind(typers: readonly Typer[]): TypingKind {
  const counts = new Map<TypingKind, number>();
  for (const { entry } of typers) counts.set(entry.kind, (counts.get(entry.kind) ?? 0) + 1);
  let best: TypingKind = 'typing';
  let most = 0;
  for (const [kind, n] of counts) {
    if (n > most) {
      best = kind;
      most = n;
    }
  }
  return best;
}

export function othersTypingText(s: ChatSummary, typers: readonly Typer[]): string {
  if (typers.length === 1) {
    const { userId, entry } = typers[0];
    const member = (s.members ?? []).find((m) => m.user_id === userId);
    const username = member?.user?.username;
    return `${username ? `@${username}` : 'Участник'} ${typingVerb(entry.kind)}`;
  }
  return `${typers.length} ${typingVerb(leadingKind(typers), true)}`;
}

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** People in the group's voice chat: the live presence first, else the summary's own record of the call. */
export function callParticipants(s: ChatSummary, presence: GroupCallPresence | null | undefined): number {
  if (s.chat.type !== 'group') return 0;
  const live = presence ? count(presence.participantCount) || (presence.participantIds?.length ?? 0) : 0;
  if (live > 0) return live;
  const call = s.active_group_call;
  if (!isRecord(call) || call.active === false || !call.call_id) return 0;
  const ids = Array.isArray(call.participant_ids) ? call.participant_ids.length : 0;
  return Math.max(0, count(call.participant_count) || ids);
}

export const DRAFT_PREVIEW_MAX = 48;

export function draftPreview(draft: string): string {
  const flat = draft.replace(/\s+/g, ' ').trim();
  return flat.length > DRAFT_PREVIEW_MAX ? `${flat.slice(0, DRAFT_PREVIEW_MAX)}...` : flat;
}

export type PreviewLine =
  | { readonly kind: 'draft'; readonly text: string }
  | { readonly kind: 'typing'; readonly text: string }
  | { readonly kind: 'call'; readonly text: string }
  | { readonly kind: 'message'; readonly text: string; readonly icon: string | null };

export interface PreviewInputs {
  readonly draft: string;
  readonly peerTyping: TypingEntry | null;
  readonly othersTyping: readonly Typer[];
  readonly participants: number;
  readonly inThisCall: boolean;
}

function emptyChatText(s: ChatSummary): string {
  if (s.chat.type === 'saved') return 'Сохраняйте сюда сообщения и файлы';
  if (s.chat.type === 'group') return 'Создана группа';
  if (s.chat.type === 'channel') return 'Создан канал';
  return 'Нет сообщений';
}

export function previewLine(s: ChatSummary, inputs: PreviewInputs): PreviewLine {
  if (inputs.draft !== '') return { kind: 'draft', text: draftPreview(inputs.draft) };
  if (inputs.peerTyping) return { kind: 'typing', text: typingVerb(inputs.peerTyping.kind) };
  if (inputs.othersTyping.length > 0) return { kind: 'typing', text: othersTypingText(s, inputs.othersTyping) };
  if (inputs.participants > 0 && !inputs.inThisCall) {
    return { kind: 'call', text: `Голосовой чат · ${membersText(inputs.participants)}` };
  }
  const last = s.last_message;
  if (!last) return { kind: 'message', text: emptyChatText(s), icon: null };
  const deleted = Boolean(last.deleted_at);
  if (s.chat.type === 'secret' && !deleted) return { kind: 'message', text: 'Зашифрованное сообщение', icon: null };
  const body = typeof last.text === 'string' ? last.text : '';
  return { kind: 'message', text: messagePreviewOf(last, s, deleted), icon: previewIcon(body, deleted) };
}

export function unreadBadgeText(unread: number, compact: boolean): string {
  return compact && unread > 9 ? '9+' : String(unread);
}

export const hasStickerMark = (s: ChatSummary) => {
  const t = typeof s.last_message?.text === 'string' ? s.last_message.text.toLowerCase() : '';
  return t.includes('стикер') || t.includes('sticker') || t.includes('[[sticker');
};

export const typeIconOf = (s: ChatSummary): string | null =>
  s.chat.type === 'group' ? 'group' : s.chat.type === 'channel' ? 'megaphone' : s.chat.type === 'secret' ? 'security' : null;

export const typeLabelOf = (s: ChatSummary) =>
  s.chat.type === 'channel' ? 'Канал' : s.chat.type === 'secret' ? 'Секретный чат' : 'Группа';

/** Hours and minutes of a message time, or nothing for a time that does not parse. */
export const clockTime = (iso: unknown): string => (typeof iso === 'string' ? formatTime(iso) : '');

/** Whether the running call (as the call seam reports it) is this group's voice chat. */
export function isInGroupCall(session: unknown, s: ChatSummary): boolean {
  if (!isRecord(session) || session.isGroup !== true) return false;
  const peer = isRecord(session.peer) ? session.peer : {};
  const { id, username, title } = s.chat;
  return (
    session.groupChatId === id ||
    peer.id === `chat:${id}` ||
    (typeof username === 'string' && username !== '' && peer.username === username) ||
    (typeof title === 'string' && title !== '' && session.title === title)
  );
}
