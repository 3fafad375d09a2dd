// @vitest-environment jsdom
// The chat screen: on the Android host a chat whose role forbids screenshots protects the window, except while
// its search is open, and leaving the chat lifts the protection; a role change on the server reaches the composer;
// what arrives while the window is in the background is read only once it comes to the front.
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { resetChats } from '../core/chats';
import { handleRealtimeEvent } from '../core/realtime';
import { setCurrentUser } from '../core/session';
import ChatScreen from './ChatScreen.svelte';

const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';
const me = { id: 'me', username: 'me', first_name: 'Я' };

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeAll(stubAnimations);
beforeEach(() => {
  setCurrentUser(me);
  // jsdom lays nothing out: the screen's size observers have nothing to report.
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  bridge?.uninstall();
  resetChats();
  setCurrentUser(null);
});

/** A group in which the user has the given role, with the role's screenshot rule. */
function hostGroup(role: string, blockScreenshots: boolean) {
  const summary = {
    chat: { id: 'g1', type: 'group', title: 'Закрытая группа' },
    members: [{ user_id: 'me', role }],
    ...(role === 'member' ? { my_permissions: { send_messages: true, block_screenshots: blockScreenshots } } : {}),
  };
  bridge = installFakeBridge((cmd) => {
    if (cmd === 'get_chat') return summary;
    if (cmd === 'list_messages') return { messages: [] };
    if (cmd === 'list_chat_roles') return { roles: [] };
    if (cmd === 'list_pinned_messages') return { pins: [] };
    return null;
  });
  return bridge;
}

const secureCalls = () => bridge!.calls.filter((c) => c.cmd === 'set_secure_screen').map((c) => c.args.enabled);
const props = (desktopLayout: boolean) => ({ route: { name: 'chat', chatId: 'g1' } as const, showBack: true, desktopLayout, desktopApp: false });

describe('screenshot protection on the Android host', () => {
  it('is on in a chat that forbids screenshots, off while searching, and off after leaving', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ANDROID_UA);
    hostGroup('member', true);
    const { unmount, container } = render(ChatScreen, props(false));
    await waitFor(() => expect(secureCalls().at(-1)).toBe(true));
    expect(container.querySelector('.screen')?.classList.contains('secure-chat')).toBe(true);

    await fireEvent.click(screen.getByRole('button', { name: 'Поиск' }));
    await waitFor(() => expect(secureCalls().at(-1)).toBe(false));
    await fireEvent.click(screen.getByRole('button', { name: 'Закрыть поиск' }));
    await waitFor(() => expect(secureCalls().at(-1)).toBe(true));

    unmount();
    expect(secureCalls().at(-1)).toBe(false);
  });

  it('never protects for an administrator, nor anywhere outside the Android host', async () => {
    const android = vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ANDROID_UA);
    hostGroup('admin', true);
    const admin = render(ChatScreen, props(false));
    await waitFor(() => expect(bridge!.calls.some((c) => c.cmd === 'list_chat_roles')).toBe(true));
    expect(secureCalls()).not.toContain(true);
    expect(admin.container.querySelector('.secure-chat')).toBeNull();
    admin.unmount();
    bridge?.uninstall();

    android.mockRestore();
    hostGroup('member', true);
    const desktop = render(ChatScreen, props(true));
    await waitFor(() => expect(desktop.container.querySelector('.secure-chat')).not.toBeNull());
    desktop.unmount();
    expect(secureCalls()).toEqual([]);
  });
});

describe('a role change while the chat is open', () => {
  it('takes the composer away at once when the new role may not send', async () => {
    const roles = [
      { id: 'writer', name: 'Автор', permissions: { send_messages: true } },
      { id: 'reader', name: 'Читатель', permissions: { send_messages: false } },
    ];
    let myRole = 'writer';
    const summary = () => ({
      chat: { id: 'g1', type: 'group', title: 'Группа' },
      members: [{ user_id: 'me', role: 'member', custom_role_id: myRole }, { user_id: 'owner', role: 'owner' }],
    });
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'get_chat') return summary();
      if (cmd === 'list_messages') return { messages: [] };
      if (cmd === 'list_chat_roles') return { roles };
      if (cmd === 'list_pinned_messages') return { pins: [] };
      return null;
    });
    render(ChatScreen, props(true));
    await waitFor(() => expect(bridge!.calls.some((c) => c.cmd === 'list_chat_roles')).toBe(true));
    expect(screen.queryByText('Вы не можете писать в эту группу')).toBeNull();

    myRole = 'reader';
    handleRealtimeEvent({ type: 'roles.updated', payload: { chat_id: 'g1' } });
    await screen.findByText('Вы не можете писать в эту группу');
  });
});

describe('reading while the window is in the background', () => {
  it('leaves a new message unread until the window has the focus again', async () => {
    const peerMessage = (id: string) => ({ id, chat_id: 'g1', sender_id: 'peer', text: `текст ${id}`, created_at: `2026-02-01T00:00:0${id[1]}Z` });
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'get_chat') return { chat: { id: 'g1', type: 'group', title: 'Группа' }, members: [{ user_id: 'me', role: 'owner' }] };
      if (cmd === 'list_messages') return { messages: [peerMessage('m1')] };
      if (cmd === 'list_chat_roles') return { roles: [] };
      if (cmd === 'list_pinned_messages') return { pins: [] };
      return null;
    });
    const focus = vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    const marks = () => bridge!.calls.filter((c) => c.cmd === 'mark_read').map((c) => c.args.lastReadMessageId);
    render(ChatScreen, props(true));
    await screen.findByText('текст m1');
    handleRealtimeEvent({ type: 'message.new', payload: peerMessage('m2') });
    await screen.findByText('текст m2');
    await waitFor(() => expect(bridge!.calls.some((c) => c.cmd === 'ack_delivered')).toBe(true));
    expect(marks()).toEqual([]);

    focus.mockReturnValue(true);
    window.dispatchEvent(new Event('focus'));
    await waitFor(() => expect(marks()).toEqual(['m2']));
  });
});

describe('a banned member', () => {
  it('sees the ban notice once, in the composer’s place', async () => {
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'get_chat') throw { kind: 'api', status: 403, code: 'banned', message: 'Вы были забанены в этом чате' };
      if (cmd === 'list_messages') return { messages: [{ id: 'm1', chat_id: 'g1', sender_id: 'peer', text: 'до бана', created_at: '2026-02-01T00:00:01Z' }] };
      return null;
    });
    const { container } = render(ChatScreen, props(true));
    await screen.findByText('до бана');
    await screen.findByText('Вы были забанены в этой группе');
    expect(screen.getAllByText('Вы были забанены в этой группе')).toHaveLength(1);
    expect(container.querySelector('.composer-notice')?.textContent).toBe('Вы были забанены в этой группе');
  });
});
