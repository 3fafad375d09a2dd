// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { hydrateChats, resetChats } from '../core/chats';
import { toasts } from '../core/platform';
import UserProfileScreen from './UserProfileScreen.svelte';

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeAll(stubAnimations);
afterEach(() => {
  bridge?.uninstall();
  resetChats();
});

const lena = { id: 'u2', username: 'lena', first_name: 'Лена', last_name: '', profile_extra: {}, is_online: true };
const direct = (muted: boolean) => ({ chat: { id: 'c1', type: 'direct' }, peer: lena, muted, last_message: { id: 'm1', chat_id: 'c1', text: 'привет' } });

function host(profile: unknown) {
  let muted = false;
  bridge = installFakeBridge((cmd, args) => {
    if (cmd === 'get_user_profile') return profile;
    if (cmd === 'list_messages') return { messages: [{ id: 'm1', chat_id: 'c1', text: 'https://example.org/a' }] };
    if (cmd === 'update_chat_preferences') {
      muted = args.muted === true;
      return direct(muted);
    }
    return null;
  });
  hydrateChats([direct(false)]);
  return bridge;
}

const actionNames = () => Array.from(document.querySelectorAll('.action'), (b) => b.textContent?.trim());

describe('another user profile', () => {
  it('a restricted profile reads "Информация ограничена", has no call, and an update event does not lift it', async () => {
    host({ ...lena, username: '', restricted: true });
    render(UserProfileScreen, { userId: 'u2' });
    await screen.findByText('Информация ограничена');
    expect(actionNames()).toEqual(['Чат', 'Звук']);
    window.dispatchEvent(new CustomEvent('tarnivelkos:profile-updated', { detail: { ...lena, restricted: false } }));
    await Promise.resolve();
    expect(screen.getByText('Информация ограничена')).toBeTruthy();
    expect(document.querySelector('.online')).toBeNull();
  });

  it('mutes and unmutes with one replacing toast, and lists the chat links', async () => {
    host(lena);
    render(UserProfileScreen, { userId: 'u2' });
    await screen.findByText('в сети');
    expect(actionNames()).toEqual(['Чат', 'Звонок', 'Звук']);
    await fireEvent.click(screen.getByRole('button', { name: 'Звук' }));
    await waitFor(() => expect(get(toasts).map((t) => t.message)).toEqual(['Уведомления выключены']));
    await fireEvent.click(await screen.findByRole('button', { name: 'Включить' }));
    await waitFor(() => expect(get(toasts).map((t) => t.message)).toEqual(['Уведомления включены']));
    await fireEvent.click(screen.getByRole('tab', { name: 'Ссылки' }));
    await screen.findByText('https://example.org/a');
  });

  it('a bot without calls switched on offers no call', async () => {
    host({ ...lena, is_bot: true, profile_extra: { description: 'Погода по запросу' } });
    render(UserProfileScreen, { userId: 'u2' });
    await screen.findByText('Погода по запросу');
    expect(actionNames()).toEqual(['Чат', 'Звук']);
  });
});
