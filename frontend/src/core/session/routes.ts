// The in-memory navigation stack, the transitions it asks for, and the signed-in user.
import { registerReset } from './resets';
import type { User } from '../model/types';
import { derived, get, writable, type Readable } from 'svelte/store';

export const ROUTE_NAMES = [
  'chats', 'chat', 'chat-settings', 'chat-roles', 'chat-edit', 'chat-permissions', 'chat-admins', 'wallet',
  'new-group', 'new-channel', 'settings', 'settings-interface', 'settings-chats', 'settings-chat-folders',
  'settings-calls', 'settings-storage', 'settings-vpn', 'settings-wallet', 'settings-privacy',
  'settings-privacy-profile', 'settings-privacy-security', 'settings-devices', 'settings-blocked',
  'settings-developers', 'settings-dev-log', 'settings-delete-account', 'user-profile', 'profile',
  'profile-edit', 'register',
] as const;
export type RouteName = (typeof ROUTE_NAMES)[number];
export type Tab = 'chats' | 'settings' | 'profile';
export type NavTransition = 'none' | 'forward' | 'back' | 'tab';

export interface RouteEntry {
  readonly name: RouteName;
  readonly chatId?: string;
  readonly discussionRootId?: string;
  readonly userId?: string;
}


const TABS: readonly Tab[] = ['chats', 'settings', 'profile'];
const CHAT_TAB: ReadonlySet<RouteName> = new Set([
  'chats', 'chat', 'chat-settings', 'chat-roles', 'chat-edit', 'chat-permissions', 'chat-admins', 'wallet',
  'new-group', 'new-channel',
]);
const KEY_OVERRIDES: Partial<Record<RouteName, string>> = {
  'settings-chat-folders': 'settings:chat-folders',
  'settings-calls': 'settings:calls',
  'settings-storage': 'settings:storage',
  'settings-vpn': 'settings:vpn',
  'settings-wallet': 'settings:wallet',
  'settings-privacy-profile': 'settings:privacy-profile',
  'settings-privacy-security': 'settings:privacy-security',
  'settings-devices': 'settings:devices',
  'settings-developers': 'settings:developers',
  'settings-dev-log': 'settings:dev-log',
  'settings-delete-account': 'settings:delete-account',
};
const BLOCKED: ReadonlySet<RouteName> = new Set(['wallet', 'settings-wallet']);

export function isSettingsRoute(entry: RouteEntry): boolean {
  return entry.name === 'settings' || entry.name.startsWith('settings-');
}

export function tabOfRoute(entry: RouteEntry): Tab | null {
  if (CHAT_TAB.has(entry.name)) return 'chats';
  if (isSettingsRoute(entry)) return 'settings';
  if (entry.name === 'profile' || entry.name === 'profile-edit') return 'profile';
  return null;
}

export function isTabRoot(entry: RouteEntry): boolean {
  return (TABS as readonly string[]).includes(entry.name);
}

export function routeKey(entry: RouteEntry): string {
  switch (entry.name) {
    case 'chat':
      return `chat:${entry.chatId}:${entry.discussionRootId || 'main'}`;
    case 'chat-roles':
      return `roles:${entry.chatId}`;
    case 'chat-settings':
    case 'chat-edit':
    case 'chat-permissions':
    case 'chat-admins':
      return `${entry.name}:${entry.chatId}`;
    case 'user-profile':
      return `user:${entry.userId}`;
    default:
      return KEY_OVERRIDES[entry.name] ?? entry.name;
  }
}

const userStore = writable<User | null>(null);
export const currentUser: Readable<User | null> = { subscribe: userStore.subscribe };
export const isSignedIn = derived(userStore, (u) => u !== null);

const stackStore = writable<readonly RouteEntry[]>([{ name: 'chats' }]);
export const routeStackView: Readable<readonly RouteEntry[]> = { subscribe: stackStore.subscribe };
export const routeStack = routeStackView;
export const route = derived(stackStore, (stack) => stack[stack.length - 1]);
export const canGoBack = derived(stackStore, (stack) => stack.length > 1);
export const navTransition = writable<NavTransition>('none');
export const backFromSwipe = writable(false);
export const tabDirection = writable<1 | -1>(1);
export const profileOverChat = writable(false);

let currentTab: Tab = 'chats';
let backInterceptor: (() => boolean) | null = null;

const top = () => {
  const stack = get(stackStore);
  return stack[stack.length - 1];
};

export function setCurrentUser(user: User | null): void {
  userStore.set(user);
}

/** The signed-in user's id, or the empty text when nobody is signed in. */
export const currentUserId = (): string => get(userStore)?.id ?? '';

export function navigate(entry: RouteEntry): void {
  if (BLOCKED.has(entry.name)) return;
  profileOverChat.set(entry.name === 'user-profile' && top().name === 'chat');
  navTransition.set('forward');
  stackStore.update((stack) => [...stack, entry]);
}

export interface OpenChatOptions {
  readonly discussionRootId?: string;
  readonly messageId?: string;
}

export function openChat(chatId: string, options: OpenChatOptions = {}): void {
  const entry: RouteEntry = options.discussionRootId
    ? { name: 'chat', chatId, discussionRootId: options.discussionRootId }
    : { name: 'chat', chatId };
  const current = top();
  if (current.name === 'chat' && current.chatId === chatId && current.discussionRootId === entry.discussionRootId) {
    if (typeof window !== 'undefined') {
      window.dispatchEvent(
        new CustomEvent('korvallin:chat-refresh', { detail: { chatId, messageId: options.messageId } }),
      );
    }
    return;
  }
  navigate(entry);
}

export function openSettingsPage(entry: RouteEntry): void {
  if (BLOCKED.has(entry.name)) return;
  navTransition.set('none');
  stackStore.update((stack) => [...stack.filter((e) => !isSettingsRoute(e)), entry]);
}

export function goBack(): void {
  const stack = get(stackStore);
  const below = stack[stack.length - 2];
  profileOverChat.set(top().name === 'user-profile' && below?.name === 'chat');
  navTransition.set('back');
  if (stack.length > 1) stackStore.set(stack.slice(0, -1));
}

const chatListReturnCount = writable(0);
/** Counts the returns of backToChatList: the desktop's main pane, which keeps showing the last chat, lets it go. */
export const chatListReturns: Readable<number> = { subscribe: chatListReturnCount.subscribe };

/** Back to the chat list, dropping every screen above it: after a chat is left, nothing of it stays below. */
export function backToChatList(): void {
  chatListReturnCount.update((n) => n + 1);
  currentTab = 'chats';
  profileOverChat.set(false);
  navTransition.set('back');
  stackStore.set([{ name: 'chats' }]);
}

export function switchTab(tab: Tab): void {
  tabDirection.set(TABS.indexOf(tab) >= TABS.indexOf(currentTab) ? 1 : -1);
  currentTab = tab;
  profileOverChat.set(false);
  navTransition.set('tab');
  stackStore.set([{ name: tab }]);
}

export function resetRoute(entry: RouteEntry): void {
  navTransition.set('none');
  profileOverChat.set(false);
  currentTab = tabOfRoute(entry) ?? 'chats';
  stackStore.set([entry]);
}

/** One slot: the last setter wins; clear it with null. */
export function setBackInterceptor(interceptor: (() => boolean) | null): void {
  backInterceptor = interceptor;
}

/** Clears the slot only while it still holds `interceptor`: a screen mounted since keeps its own. */
export function clearBackInterceptor(interceptor: () => boolean): void {
  if (backInterceptor === interceptor) backInterceptor = null;
}

export function handleBack(options: { fromSwipe?: boolean } = {}): boolean {
  if (backInterceptor?.()) return true;
  if (get(stackStore).length <= 1) return false;
  if (options.fromSwipe) backFromSwipe.set(true);
  goBack();
  return true;
}

registerReset({ name: 'current user', on: 'sign-out', phase: 'stores', run: () => setCurrentUser(null) });
