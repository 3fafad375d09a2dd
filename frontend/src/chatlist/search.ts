// Chat list search: the query's needle, the local filter, people and public chats from the server, merged once each.
import { api } from '../core/api';
import { messagePreviewOf } from '../core/messages';
import { readChatSummary, readList, readUser, recordOrEmpty } from '../core/model';
import type { ChatSummary, User } from '../core/model';

export type ChatListEntry =
  | { readonly kind: 'chat'; readonly summary: ChatSummary }
  | { readonly kind: 'user'; readonly user: User }
  | { readonly kind: 'public-chat'; readonly summary: ChatSummary };

export type SearchScope = 'all' | 'people' | 'channels' | 'groups';

export const SEARCH_SCOPES: ReadonlyArray<{ readonly id: SearchScope; readonly label: string }> = [
  { id: 'all', label: 'Все' },
  { id: 'people', label: 'Люди' },
  { id: 'channels', label: 'Каналы' },
  { id: 'groups', label: 'Группы' },
];

export const normalizeSearchQuery = (text: string) => text.trim().replace(/^@+/, '').trim();

const MAX_EXTRA_USERNAMES = 5;
const SHOWN_EXTRA_USERNAMES = 3;

export function extraUsernames(profileExtra: unknown): string[] {
  const list = recordOrEmpty(profileExtra).extra_usernames;
  if (!Array.isArray(list)) return [];
  const out: string[] = [];
  const seen = new Set<string>();
  for (const value of list) {
    if (typeof value !== 'string') continue;
    const name = value.trim().replace(/^@+/, '');
    if (name === '' || seen.has(name.toLowerCase())) continue;
    seen.add(name.toLowerCase());
    out.push(name);
    if (out.length === MAX_EXTRA_USERNAMES) break;
  }
  return out;
}

export const visibleExtraUsernames = (list: readonly string[], expanded: boolean) =>
  expanded || list.length <= SHOWN_EXTRA_USERNAMES ? list : list.slice(0, SHOWN_EXTRA_USERNAMES);

export const hiddenExtraUsernameCount = (list: readonly string[], expanded: boolean) =>
  expanded || list.length <= SHOWN_EXTRA_USERNAMES ? 0 : list.length - SHOWN_EXTRA_USERNAMES;

export function primaryExtraUsername(profileExtra: unknown): { alias: string | null; hasMore: boolean } {
  const list = extraUsernames(profileExtra);
  return { alias: list[0] ?? null, hasMore: list.length > 1 };
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function searchableTexts(summary: ChatSummary): string[] {
  const { chat, peer, last_message: last } = summary;
  const name =
    chat.type === 'direct' ? [text(peer?.first_name), text(peer?.last_name)].filter(Boolean).join(' ') : text(chat.title);
  const preview = last ? messagePreviewOf(last, summary, Boolean(last.deleted_at)) : '';
  return [name, text(peer?.username), ...extraUsernames(peer?.profile_extra), text(chat.username), preview];
}

export function filterChatsByQuery(chats: readonly ChatSummary[], query: string): ChatSummary[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return [...chats];
  return chats.filter((s) => searchableTexts(s).some((t) => t.toLowerCase().includes(needle)));
}

export async function searchPeople(query: string): Promise<User[]> {
  const needle = normalizeSearchQuery(query);
  if (needle === '') return [];
  return readList(recordOrEmpty(await api.searchUsers(needle)).users, readUser);
}

/** Adds the person as a contact (a failure, such as an existing contact, is ignored) and answers the direct chat's id. */
export async function openDirectChatWith(user: User): Promise<string> {
  if (user.username) await api.addContact(user.username).catch(() => undefined);
  const summary = readChatSummary(await api.createDirect(user.id));
  if (!summary) throw new Error('Не удалось открыть чат');
  return summary.chat.id;
}

async function publicChats(needle: string): Promise<ChatSummary[]> {
  try {
    return readList(recordOrEmpty(await api.searchPublicChats(needle)).chats, readChatSummary);
  } catch {
    try {
      const one = readChatSummary(await api.getPublicChat(needle));
      return one ? [one] : [];
    } catch {
      return [];
    }
  }
}

export async function searchChatListEntries(query: string, chats: readonly ChatSummary[]): Promise<ChatListEntry[]> {
  const needle = normalizeSearchQuery(query);
  if (needle === '') return chats.map((summary) => ({ kind: 'chat', summary }));
  const entries: ChatListEntry[] = [];
  const chatIds = new Set<string>();
  const userIds = new Set<string>();
  for (const summary of filterChatsByQuery(chats, needle)) {
    entries.push({ kind: 'chat', summary });
    chatIds.add(summary.chat.id);
    if (summary.peer?.id) userIds.add(summary.peer.id);
  }
  const [people, publics] = await Promise.all([searchPeople(needle).catch(() => [] as User[]), publicChats(needle)]);
  for (const user of people) {
    if (userIds.has(user.id)) continue;
    userIds.add(user.id);
    entries.push({ kind: 'user', user });
  }
  for (const summary of publics) {
    if (chatIds.has(summary.chat.id)) continue;
    chatIds.add(summary.chat.id);
    entries.push({ kind: 'public-chat', summary });
  }
  return entries;
}

export interface ResultSection {
  readonly id: 'people' | 'chats' | 'public';
  readonly heading: string;
  readonly entries: readonly ChatListEntry[];
}

export function resultSections(entries: readonly ChatListEntry[], scope: SearchScope): ResultSection[] {
  const of = (kind: ChatListEntry['kind'], type?: string) =>
    entries.filter((e) => e.kind === kind && (type === undefined || (e.kind !== 'user' && e.summary.chat.type === type)));
  let sections: ResultSection[];
  if (scope === 'all') {
    sections = [
      { id: 'people', heading: 'Пользователи', entries: of('user') },
      { id: 'chats', heading: 'Чаты', entries: of('chat') },
      { id: 'public', heading: 'Каналы и группы', entries: of('public-chat') },
    ];
  } else if (scope === 'people') {
    sections = [{ id: 'people', heading: 'Люди', entries: of('user') }];
  } else {
    const type = scope === 'channels' ? 'channel' : 'group';
    const heading = scope === 'channels' ? 'Каналы' : 'Группы';
    const own = of('chat', type);
    sections = [
      { id: 'chats', heading, entries: own },
      { id: 'public', heading: own.length === 0 ? heading : '', entries: of('public-chat', type) },
    ];
  }
  return sections.filter((s) => s.entries.length > 0);
}

/** Archived chats stay out of the search while the archive is locked. */
export const searchableChats = (chats: readonly ChatSummary[], archiveLocked: boolean) =>
  archiveLocked ? chats.filter((s) => !s.archived_at) : chats;

export const bannedFromChatText = (chatType: string) =>
  chatType === 'channel' ? 'Вы были забанены в этом канале' : 'Вы были забанены в этой группе';
