// @vitest-environment jsdom
import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';

async function fresh() {
  vi.resetModules();
  return import('./routes');
}

let r: Awaited<ReturnType<typeof fresh>>;
const names = () => get(r.routeStack).map((e) => e.name);

beforeEach(async () => {
  r = await fresh();
});

describe('route operations', () => {
  it('ignores the wallet routes entirely', () => {
    r.navigate({ name: 'wallet' });
    r.openSettingsPage({ name: 'settings-wallet' });
    expect(names()).toEqual(['chats']);
    expect(get(r.navTransition)).toBe('none');
  });

  it('refreshes the chat on top instead of pushing it again', () => {
    const refresh = vi.fn();
    window.addEventListener('korvallin:chat-refresh', (e) => refresh((e as CustomEvent).detail));
    r.openChat('c1');
    r.openChat('c1', { messageId: 'm5' });
    expect(names()).toEqual(['chats', 'chat']);
    expect(refresh).toHaveBeenCalledWith({ chatId: 'c1', messageId: 'm5' });
    r.openChat('c1', { discussionRootId: 'p1' });
    expect(names()).toEqual(['chats', 'chat', 'chat']);
    expect(get(r.route)).toEqual({ name: 'chat', chatId: 'c1', discussionRootId: 'p1' });
  });

  it('shows one settings page at a time without animation', () => {
    r.resetRoute({ name: 'chats' });
    r.navigate({ name: 'settings' });
    r.navigate({ name: 'settings-devices' });
    r.openSettingsPage({ name: 'settings-calls' });
    expect(names()).toEqual(['chats', 'settings-calls']);
    expect(get(r.navTransition)).toBe('none');
  });

  it('keeps a single entry on back but still asks for the back transition', () => {
    r.goBack();
    expect(names()).toEqual(['chats']);
    expect(get(r.navTransition)).toBe('back');
    expect(get(r.canGoBack)).toBe(false);
  });

  it('measures tab direction from the current tab, also after a reset to register', () => {
    r.switchTab('profile');
    r.switchTab('chats');
    expect(get(r.tabDirection)).toBe(-1);
    r.switchTab('chats');
    expect(get(r.tabDirection)).toBe(1);
    r.switchTab('profile');
    r.resetRoute({ name: 'register' });
    r.switchTab('settings');
    expect(get(r.tabDirection)).toBe(1);
    expect(names()).toEqual(['settings']);
    expect(get(r.navTransition)).toBe('tab');
  });

  it('marks a profile opened over a chat and closed back to it; tab switches clear it', () => {
    r.openChat('c1');
    r.navigate({ name: 'user-profile', userId: 'u1' });
    expect(get(r.profileOverChat)).toBe(true);
    r.goBack();
    expect(get(r.profileOverChat)).toBe(true);
    r.switchTab('settings');
    expect(get(r.profileOverChat)).toBe(false);
  });

  it('lets the interceptor handle back first, then pops', () => {
    expect(r.handleBack()).toBe(false);
    r.openChat('c1');
    const older = () => true;
    const newer = () => true;
    r.setBackInterceptor(older);
    r.setBackInterceptor(newer);
    r.clearBackInterceptor(older);
    expect(r.handleBack()).toBe(true);
    expect(names()).toEqual(['chats', 'chat']);
    r.clearBackInterceptor(newer);
    expect(r.handleBack({ fromSwipe: true })).toBe(true);
    expect(get(r.backFromSwipe)).toBe(true);
    expect(names()).toEqual(['chats']);
  });

  it('tracks the signed-in user', () => {
    r.setCurrentUser({ id: 'u1' });
    expect(get(r.isSignedIn)).toBe(true);
    r.setCurrentUser(null);
    expect(get(r.isSignedIn)).toBe(false);
  });
});

describe('route keys and tabs', () => {
  it.each([
    [{ name: 'chat', chatId: 'c1' }, 'chat:c1:main', 'chats'],
    [{ name: 'chat', chatId: 'c1', discussionRootId: 'p' }, 'chat:c1:p', 'chats'],
    [{ name: 'chat-roles', chatId: 'c1' }, 'roles:c1', 'chats'],
    [{ name: 'chat-admins', chatId: 'c1' }, 'chat-admins:c1', 'chats'],
    [{ name: 'settings-calls' }, 'settings:calls', 'settings'],
    [{ name: 'settings-privacy' }, 'settings-privacy', 'settings'],
    [{ name: 'user-profile', userId: 'u1' }, 'user:u1', null],
    [{ name: 'profile-edit' }, 'profile-edit', 'profile'],
    [{ name: 'register' }, 'register', null],
  ] as const)('%j', (entry, key, tab) => {
    expect(r.routeKey(entry)).toBe(key);
    expect(r.tabOfRoute(entry)).toBe(tab);
  });
});
