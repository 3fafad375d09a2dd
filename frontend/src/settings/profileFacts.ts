// What the profile screens read off a user record: names, aliases, badges, bot flags, and the chat's media, files and links.
import { isRecord, type ChatMessage } from '../core/model';
import { parseMessageContent, type AttachmentItem } from '../core/messages';

type Person = { readonly username?: string; readonly first_name?: string; readonly last_name?: string; readonly profile_extra?: unknown; readonly [k: string]: unknown } | null | undefined;

const ALIAS_LIMIT = 5;
const ALIASES_COLLAPSED = 3;

const extraOf = (user: Person): Record<string, unknown> => (user && isRecord(user.profile_extra) ? user.profile_extra : {});

/** "@name" of a username typed or stored in any of its forms, or empty text. */
export function formatUsername(name: unknown): string {
  if (typeof name !== 'string') return '';
  const bare = name.trim().replace(/^@+/, '').replace(/^tarnivelkos\//i, '');
  return bare ? `@${bare}` : '';
}

/** The account's extra usernames: trimmed, without "@", blanks and repeats (any case) dropped, at most five. */
export function extraUsernames(profileExtra: unknown): string[] {
  if (!isRecord(profileExtra) || !Array.isArray(profileExtra.extra_usernames)) return [];
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of profileExtra.extra_usernames) {
    if (typeof raw !== 'string') continue;
    const alias = raw.trim().replace(/^@+/, '');
    const key = alias.toLowerCase();
    if (!alias || seen.has(key)) continue;
    seen.add(key);
    out.push(alias);
    if (out.length === ALIAS_LIMIT) break;
  }
  return out;
}

export const visibleAliases = (aliases: readonly string[], expanded: boolean): readonly string[] =>
  expanded || aliases.length <= ALIASES_COLLAPSED ? aliases : aliases.slice(0, ALIASES_COLLAPSED);

export const hiddenAliasCount = (aliases: readonly string[], expanded: boolean): number =>
  aliases.length - visibleAliases(aliases, expanded).length;

// The badge flags travel in the profile's extra record; only an explicit true counts.
export const hasPrimaryBadge = (user: Person): boolean => extraOf(user).subscription_badge === true;
export const hasSecondaryBadge = (user: Person): boolean => extraOf(user).support_badge === true;

export interface BadgeEntry {
  readonly id: 'support' | 'subscription';
  readonly caption: string;
  readonly secondary: boolean;
}

export function profileBadges(user: Person): BadgeEntry[] {
  const list: BadgeEntry[] = [];
  if (hasSecondaryBadge(user)) list.push({ id: 'support', caption: 'Поддержка проекта', secondary: true });
  if (hasPrimaryBadge(user)) list.push({ id: 'subscription', caption: 'Подписка', secondary: false });
  return list;
}

/** The own profile's name: the display name, else the username, else "Профиль". */
export function ownProfileName(user: Person): string {
  const full = `${user?.first_name ?? ''} ${user?.last_name ?? ''}`.trim();
  return full || (user?.username ?? '').trim() || 'Профиль';
}

/** Another user's name: the names, else the username, else "Пользователь". */
export function userProfileName(user: Person): string {
  const full = `${(user?.first_name ?? '').trim()} ${(user?.last_name ?? '').trim()}`.trim();
  return full || (user?.username ?? '').trim() || 'Пользователь';
}

export const isBotUser = (user: Person): boolean => user?.is_bot === true || extraOf(user).is_bot === true;

export function botDescription(user: Person): string {
  const extra = extraOf(user);
  for (const v of [user?.description, extra.description, extra.bio]) {
    if (typeof v === 'string' && v.trim()) return v.trim();
  }
  return '';
}

/** A bot takes calls only when its profile says so explicitly; people always can be called. */
export const botCallsDisabled = (user: Person): boolean => isBotUser(user) && extraOf(user).calls_disabled !== false;

export const isRestricted = (user: Person): boolean => user?.restricted === true;

export interface MediaEntry {
  readonly message: ChatMessage;
  readonly url: string;
  readonly type: 'photo' | 'video';
  readonly name: string;
}
export interface FileEntry {
  readonly message: ChatMessage;
  readonly url: string;
  readonly name: string;
  readonly size: number;
  readonly date: string;
}
export interface LinkEntry {
  readonly message: ChatMessage;
  readonly url: string;
}
export interface ProfileTabs {
  readonly media: MediaEntry[];
  readonly files: FileEntry[];
  readonly links: LinkEntry[];
}

const SINGLE_KIND: Record<string, AttachmentItem['kind']> = { photo: 'image', video: 'video', video_note: 'video', audio: 'audio', document: 'document' };
const LINK_RE = /\b(?:https?:\/\/|www\.)[^\s<>"']+/gi;

function itemsOf(text: string): { items: readonly AttachmentItem[]; caption: string } {
  const c = parseMessageContent(text);
  if (c.items?.length) return { items: c.items, caption: c.caption };
  const kind = SINGLE_KIND[c.type];
  if (kind && c.url) return { items: [{ kind, url: c.url, name: c.name || 'media', size: c.size ?? 0, mime: c.mime ?? '' }], caption: c.caption };
  return { items: [], caption: c.caption };
}

/** A link into the upload store is a file, not a link; a text that is no URL counts as one when it names that path. */
export function isUploadLink(url: string, origin: string): boolean {
  try {
    return new URL(url, origin).pathname.startsWith('/uploads/');
  } catch {
    return url.includes('/uploads/');
  }
}

function linksOf(texts: readonly string[], origin: string): string[] {
  const found = new Set<string>();
  for (const text of new Set(texts.map((t) => t.trim()).filter(Boolean))) {
    for (const m of text.matchAll(LINK_RE)) {
      const url = m[0].replace(/[.,;:!?)\]]+$/, '').trim();
      if (url && !isUploadLink(url, origin)) found.add(url);
    }
  }
  return [...found];
}

/** The direct chat's media, files and links, in the order the messages came. */
export function buildProfileTabs(messages: readonly ChatMessage[], absolute: (path: string) => string, origin: string): ProfileTabs {
  const tabs: ProfileTabs = { media: [], files: [], links: [] };
  for (const message of messages) {
    const text = typeof message.text === 'string' ? message.text : '';
    const { items, caption } = itemsOf(text);
    for (const item of items) {
      const url = absolute(item.url);
      if (item.kind === 'image' || item.kind === 'video') tabs.media.push({ message, url, type: item.kind === 'image' ? 'photo' : 'video', name: item.name });
      else tabs.files.push({ message, url, name: item.name, size: item.size, date: String(message.created_at ?? '') });
    }
    // An attachment's own text is its payload; only its caption can carry links then.
    const candidates = items.length ? [caption] : [text, caption];
    for (const url of linksOf(candidates, origin)) tabs.links.push({ message, url });
  }
  return tabs;
}

/** "05 дек." for a file row; empty for a date that cannot be read. */
export function fileDateText(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString('ru-RU', { day: '2-digit', month: 'short' });
}
