// @vitest-environment jsdom
import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { stubAnimations } from '../../testing/animations';
import { resetChats } from '../core/chats';
import type { ChatSummary } from '../core/model';
import { appSettings, normalizeSettings } from '../core/settings';
import ChatList from './ChatList.svelte';
import ChatRow from './ChatRow.svelte';
import { MIN_SKELETON_MS } from './firstLoad';

const list: ChatSummary[] = [
  { chat: { id: 'g1', type: 'group', title: 'Открытая', updated_at: '2026-01-02T00:00:00Z' } },
  { chat: { id: 'g2', type: 'group', title: 'В архиве', updated_at: '2026-01-01T00:00:00Z' }, archived_at: '2026-01-03T00:00:00Z' },
  { chat: { id: 'bad' } },
  { peer: { id: 'x' } } as unknown as ChatSummary,
];

let bridge: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  stubAnimations();
  bridge = installFakeBridge((cmd) => (cmd === 'list_chats' || cmd === 'list_chats_cached' ? { chats: list } : null));
});
afterEach(() => {
  bridge.uninstall();
  resetChats();
});

const rowTitles = async () => {
  const rows = await screen.findByRole('list', { name: 'Чаты' });
  return within(rows).getAllByRole('listitem').map((r) => r.querySelector('.title')?.textContent);
};

describe('chat list screen', () => {
  it('draws what it can of a malformed list and keeps archived chats in place while the archive is off', async () => {
    appSettings.set(normalizeSettings({ extra: {} }));
    render(ChatList);
    expect(screen.getByRole('status', { name: 'Загрузка' })).toBeTruthy();
    expect(await rowTitles()).toEqual(['Открытая', 'В архиве', 'Без названия']);
  });

  it('hides archived chats while the archive is on and explains an empty custom folder', async () => {
    appSettings.set(
      normalizeSettings({ extra: { archives: { enabled: true }, chat_folders: [{ id: 'f', name: 'Друзья', chat_ids: ['g2'] }], chat_folders_active: 'f' } }),
    );
    render(ChatList);
    expect(await screen.findByText('В папке «Друзья» пока нет чатов.')).toBeTruthy();
    expect(screen.getByText('Выберите чаты и нажмите «Добавить в папку».')).toBeTruthy();
  });

  it.each([
    ['an empty list it read says so', () => ({ chats: [] }), true],
    ['a list it could not read stays a placeholder', () => Promise.reject({ kind: 'network', message: 'error sending request' }), false],
  ])('%s', async (_name, answer, empty) => {
    bridge.uninstall();
    bridge = installFakeBridge((cmd) => (cmd === 'list_chats' ? answer() : cmd === 'list_chats_cached' ? { chats: [] } : null));
    appSettings.set(normalizeSettings({ extra: {} }));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(ChatList);
      // The first load's answers, then the skeleton's shortest time.
      await vi.advanceTimersByTimeAsync(MIN_SKELETON_MS);
    } finally {
      vi.useRealTimers();
    }
    expect(screen.queryByText('Нет чатов') !== null).toBe(empty);
  });

  it('disables the create button and the tabs while searching', async () => {
    appSettings.set(normalizeSettings({ extra: {} }));
    render(ChatList);
    await rowTitles();
    await fireEvent.input(screen.getByRole('searchbox', { name: 'Поиск' }), { target: { value: '@' } });
    expect(screen.getByRole('button', { name: 'Создать' }).hasAttribute('disabled')).toBe(true);
    expect(within(screen.getByRole('tablist', { name: 'Папки чатов' })).getByRole('tab', { name: 'Все' }).getAttribute('tabindex')).toBe('-1');
    expect(screen.getByRole('tablist', { name: 'Фильтр поиска' })).toBeTruthy();
  });
});

describe('chat row', () => {
  it.each([
    [false, '150'],
    [true, '9+'],
  ])('shows an unread count of 150 compact=%s as %s', (compact, text) => {
    render(ChatRow, { summary: { chat: { id: 'c', type: 'group', title: 'Т' }, unread_count: 150 }, onClick: () => {}, compact });
    expect(screen.getByLabelText('Непрочитанные: 150').textContent).toBe(text);
  });
});
