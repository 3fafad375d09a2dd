// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { stubAnimations } from '../../testing/animations';
import { toasts } from '../core/platform';
import { appSettings, normalizeSettings } from '../core/settings';
import type { ChatSummary } from '../core/model';
import { addSelectionToFolder, createFolderWithSelection, removeSelectionFromActiveFolder } from './folderFlows';
import { chatFoldersWithAll, readChatFolders } from './folders';
import FoldersBar from './FoldersBar.svelte';

const chats: ChatSummary[] = [
  { chat: { id: 'a' }, unread_count: 120 },
  { chat: { id: 'b' }, unread_count: 2 },
];
const extra = { chat_folders: [{ id: 'f', name: 'Работа', chat_ids: ['a'] }], chat_folders_active: 'all' };

let bridge: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  stubAnimations();
  bridge = installFakeBridge((cmd, args) => (cmd === 'update_settings' ? { ...args } : null));
  appSettings.set(normalizeSettings({ extra }));
});
afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

const stored = () => get(appSettings).extra;
const lastToast = () => get(toasts).at(-1)?.message;

function renderBar(props: { activeId?: string; searching?: boolean } = {}) {
  const folders = chatFoldersWithAll(stored());
  return render(FoldersBar, { folders, activeId: props.activeId ?? 'all', mainChats: chats, searching: props.searching ?? false, busy: false, onnewfolder: vi.fn() });
}

describe('folders bar', () => {
  it('shows badges on the other tabs only, "99+" above 99', () => {
    renderBar({ activeId: 'all' });
    expect(screen.getByRole('tab', { name: /Работа/ }).textContent).toContain('99+');
    expect(screen.getByRole('tab', { name: 'Все' }).textContent?.trim()).toBe('Все');
  });

  it('opens the popover after a 480 ms press without switching folders', async () => {
    vi.useFakeTimers();
    renderBar();
    const tab = screen.getByRole('tab', { name: /Работа/ });
    await fireEvent.pointerDown(tab);
    vi.advanceTimersByTime(479);
    expect(screen.queryByRole('dialog', { name: 'Настройки папки' })).toBeNull();
    vi.advanceTimersByTime(1);
    await fireEvent.pointerUp(tab);
    await fireEvent.click(tab);
    await vi.runOnlyPendingTimersAsync();
    expect(screen.getByRole('dialog', { name: 'Настройки папки' })).toBeTruthy();
    expect(bridge.commands().filter((c) => c.cmd === 'update_settings')).toEqual([]);
  });

  it('toggles the popover on the active custom tab', async () => {
    renderBar({ activeId: 'f' });
    const tab = screen.getByRole('tab', { name: /Работа/ });
    await fireEvent.click(tab);
    expect(screen.getByRole('dialog', { name: 'Настройки папки' })).toBeTruthy();
    await fireEvent.click(tab);
    await vi.waitFor(() => expect(screen.queryByRole('dialog', { name: 'Настройки папки' })).toBeNull());
  });

  it('ignores taps while searching', async () => {
    renderBar({ searching: true });
    await fireEvent.click(screen.getByRole('tab', { name: /Работа/ }));
    expect((stored() as Record<string, unknown>).chat_folders_active).toBe('all');
    expect(screen.getByRole('tab', { name: /Работа/ }).getAttribute('tabindex')).toBe('-1');
  });

  it('switches to a tapped folder through the settings', async () => {
    renderBar();
    await fireEvent.click(screen.getByRole('tab', { name: /Работа/ }));
    expect((stored() as Record<string, unknown>).chat_folders_active).toBe('f');
  });

  it('refuses a rename to blanks and renames otherwise', async () => {
    renderBar({ activeId: 'f' });
    await fireEvent.click(screen.getByRole('tab', { name: /Работа/ }));
    await fireEvent.click(screen.getByRole('button', { name: 'Изменить название' }));
    const field = screen.getByRole('textbox');
    await fireEvent.input(field, { target: { value: '   ' } });
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(lastToast()).toBe('Введите название');
    expect(screen.getByRole('button', { name: 'Сохранить' })).toBeTruthy();
    await fireEvent.input(field, { target: { value: 'Офис' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    await new Promise((r) => setTimeout(r, 0));
    expect(readChatFolders(stored())[0].name).toBe('Офис');
    expect(lastToast()).toBe('Папка переименована');
  });
});

describe('filing selected chats', () => {
  it('creates a folder with the selection, makes it active and says so', async () => {
    const id = await createFolderWithSelection(' Семья ', ['a', 'b', 'c']);
    const made = readChatFolders(stored()).find((f) => f.id === id);
    expect(made).toMatchObject({ name: 'Семья', chat_ids: ['a', 'b', 'c'] });
    expect((stored() as Record<string, unknown>).chat_folders_active).toBe(id);
    expect(lastToast()).toBe('Папка «Семья» создана, чаты добавлены');
  });

  it('adds to a folder by its saved name and removes only from an active custom folder', async () => {
    expect(await removeSelectionFromActiveFolder(['a'])).toBe(false);
    expect(await addSelectionToFolder('f', ['b'])).toBe(true);
    expect(lastToast()).toBe('Добавлено в «Работа»');
    expect(await removeSelectionFromActiveFolder(['a'])).toBe(true);
    expect(readChatFolders(stored())[0].chat_ids).toEqual(['b']);
    expect(lastToast()).toBe('Убрано из папки');
  });
});
