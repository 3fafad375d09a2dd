// The header's title and subtitle: who the chat is and what the other side is doing right now.
import type { ChatMember, ChatSummary } from '../core/model';
import { displayName, presenceText, type TypingEntry, type TypingKind } from '../core/messages';
import { formatUsername } from '../chatlist';
import { membersText } from '../core/platform';

const VERBS: Readonly<Record<TypingKind, readonly [string, string]>> = {
  voice: ['записывает голосовое', 'записывают голосовое'],
  video: ['записывает видеосообщение', 'записывают видеосообщение'],
  sticker: ['выбирает стикер', 'выбирают стикер'],
  typing: ['печатает', 'печатают'],
};

export function chatTitle(summary: ChatSummary | null | undefined): string {
  const type = summary?.chat.type;
  if (type === 'saved') return 'Избранное';
  if ((type === 'direct' || type === 'secret') && summary?.peer) return displayName(summary.peer);
  const title = summary?.chat.title;
  return typeof title === 'string' && title.trim() !== '' ? title : 'Чат';
}

export interface Typer {
  readonly userId: string;
  readonly entry: TypingEntry;
}

export function groupTypingText(typers: readonly Typer[], members: readonly ChatMember[]): string {
  if (typers.length === 1) {
    const user = members.find((m) => m.user_id === typers[0].userId)?.user;
    const name = user?.username ? `@${user.username}` : (user && displayName(user)) || 'Участник';
    return `${name} ${VERBS[typers[0].entry.kind][0]}`;
  }
  const counts = new Map<TypingKind, number>();
  for (const t of typers) counts.set(t.entry.kind, (counts.get(t.entry.kind) ?? 0) + 1);
  let dominant: TypingKind = 'typing';
  let best = 0;
  for (const [kind, n] of counts) {
    if (n > best) [dominant, best] = [kind, n];
  }
  return `${typers.length} ${VERBS[dominant][1]}`;
}

export interface SubtitleInputs {
  readonly summary: ChatSummary | null | undefined;
  readonly members: readonly ChatMember[];
  readonly peerTyping: TypingEntry | null;
  readonly typers: readonly Typer[];
  readonly peerOnline: boolean;
  readonly peerLastSeen: string;
  readonly peerLastSeenHidden: boolean;
  readonly peerShadowBlocked: boolean;
  readonly peerIsBot: boolean;
  /** The label of the saved chat's active tag filter, or null. */
  readonly tagFilterLabel: string | null;
}

export interface Subtitle {
  readonly text: string;
  readonly typing: boolean;
}

export function chatSubtitle(input: SubtitleInputs, now = new Date()): Subtitle {
  const type = input.summary?.chat.type;
  if (type === 'saved') {
    if (input.tagFilterLabel !== null) return { text: `Фильтр: ${input.tagFilterLabel}`, typing: false };
    return { text: 'Сохраняйте сюда сообщения и файлы', typing: false };
  }
  if (type === 'direct' || type === 'secret') {
    if (!input.summary?.peer) return { text: '', typing: false };
    if (input.peerShadowBlocked) return { text: 'офлайн', typing: false };
    if (input.peerTyping) return { text: VERBS[input.peerTyping.kind][0], typing: true };
    if (input.peerIsBot) return { text: 'бот', typing: false };
    return { text: presenceText(input.peerOnline, input.peerLastSeen, input.peerLastSeenHidden, now), typing: false };
  }
  if (input.typers.length > 0) return { text: groupTypingText(input.typers, input.members), typing: true };
  const count = input.members.length || Number(input.summary?.chat.members_count ?? 0);
  return { text: membersLine(input.summary, count), typing: false };
}

/** "@name · 12 участников": the line under a group's or channel's name. */
export function membersLine(summary: ChatSummary | null | undefined, count: number): string {
  const name = formatUsername(typeof summary?.chat.username === 'string' ? summary.chat.username : '');
  return `${name ? `${name} · ` : ''}${membersText(count, summary?.chat.type === 'channel')}`;
}
