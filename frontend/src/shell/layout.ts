// Rules of the application root: route groups, sidebar width, back-press gate, deep links and web start targets.
import { writable, type Readable } from 'svelte/store';
import type { RouteEntry, RouteName } from '../core/session';
import { readString, removeKey } from '../core/platform';

export const SIDEBAR_KEY = 'tarnivelkos:desktop-sidebar-w';
export const SIDEBAR_DEFAULT = 360;
export const SIDEBAR_MIN = 72;
export const SIDEBAR_MAX = 560;
const PENDING_CHAT_KEY = 'tarnivelkos.web.pendingChatId';
const PENDING_MESSAGE_KEY = 'tarnivelkos.web.pendingMessageId';

export function clampSidebarWidth(width: number): number {
  return Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, Math.round(width)));
}

/** The stored width, or the default when absent or not a number. */
export function storedSidebarWidth(raw: string | null): number {
  const n = raw === null || raw.trim() === '' ? NaN : Number(raw);
  return Number.isFinite(n) ? clampSidebarWidth(n) : SIDEBAR_DEFAULT;
}

export const isSidebarCompact = (width: number) => width <= 148;

export const DIALOG_TITLES: Readonly<Partial<Record<RouteName, string>>> = {
  profile: '',
  'profile-edit': 'Редактирование профиля',
  'new-group': 'Новая группа',
  'new-channel': 'Новый канал',
  'chat-settings': 'Настройки чата',
  'chat-roles': 'Роли',
  'chat-edit': 'Изменить',
  'chat-permissions': 'Разрешения',
  'chat-admins': 'Администраторы',
};

const CHAT_BOUND: ReadonlySet<RouteName> = new Set([
  'chat', 'chat-settings', 'chat-roles', 'chat-edit', 'chat-permissions', 'chat-admins',
]);

export const isDesktopSettingsRoute = (r: RouteEntry) => r.name === 'settings' || r.name.startsWith('settings-');
export const isDesktopModalRoute = (r: RouteEntry) => r.name in DIALOG_TITLES;
export const isDesktopPanelRoute = (r: RouteEntry) => r.name === 'user-profile';
export const isDesktopChatLayoutRoute = (r: RouteEntry) =>
  ['chats', 'chat', 'new-group', 'new-channel', 'wallet'].includes(r.name) || isDesktopModalRoute(r) || isDesktopPanelRoute(r);

export const routeChatIdOf = (r: RouteEntry) => (CHAT_BOUND.has(r.name) ? (r.chatId ?? '') : '');

export function dialogLabel(r: RouteEntry): string {
  return r.name === 'profile' ? 'Профиль' : (DIALOG_TITLES[r.name] ?? 'Диалог');
}

/** Lets a back press through unless the last accepted one was under 180 ms ago. */
export function createBackPressGate(now: () => number = Date.now) {
  let last = 0;
  return (): boolean => {
    const t = now();
    if (t - last < 180) return false;
    last = t;
    return true;
  };
}

const pendingInvite = writable<string | null>(null);
export const pendingInviteToken: Readable<string | null> = { subscribe: pendingInvite.subscribe };

/** The invite token of a deep link or an invite web link, or null. */
export function inviteTokenOf(link: string): string | null {
  let rest = link.trim().replace(/^tarnivelkos:\/\/join\//i, '').replace(/^tarnivelkos\/join\//i, '');
  rest = rest.replace(/^https?:\/\/[^/]+\/(invite|join)\//i, '');
  rest = rest.split(/[?#]/)[0];
  if (rest === '') return null;
  try {
    return decodeURIComponent(rest);
  } catch {
    return rest;
  }
}

export function parseInviteDeepLink(link: string): void {
  const token = inviteTokenOf(link);
  if (token !== null) pendingInvite.set(token);
}

export interface StartTarget {
  readonly chatId: string;
  readonly messageId?: string;
}

/** Reads the web start parameters once, cleans them from the address and from storage. */
export function takeWebStartTarget(loc: Location, history: History): StartTarget | null {
  const query = new URLSearchParams(loc.search);
  const qChat = (query.get('chat_id') ?? '').trim();
  const qMessage = (query.get('message_id') ?? '').trim();
  const storedChat = (readString(PENDING_CHAT_KEY) ?? '').trim();
  const storedMessage = (readString(PENDING_MESSAGE_KEY) ?? '').trim();
  if (readString(PENDING_CHAT_KEY) !== null) removeKey(PENDING_CHAT_KEY);
  if (readString(PENDING_MESSAGE_KEY) !== null) removeKey(PENDING_MESSAGE_KEY);
  if (query.has('chat_id') || query.has('message_id') || query.get('source') === 'invite') {
    for (const key of ['chat_id', 'message_id', 'source']) query.delete(key);
    const rest = query.toString();
    history.replaceState(history.state, '', `${loc.pathname}${rest ? `?${rest}` : ''}${loc.hash}`);
  }
  const chatId = qChat || storedChat;
  if (!chatId) return null;
  const messageId = qMessage || storedMessage;
  return messageId ? { chatId, messageId } : { chatId };
}
