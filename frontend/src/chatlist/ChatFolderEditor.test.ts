// @vitest-environment jsdom
import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { stubAnimations } from '../../testing/animations';
import { hydrateChats, resetChats } from '../core/chats';
import { toasts } from '../core/platform';
import { appSettings, normalizeSettings } from '../core/settings';
import ChatFolderEditor from './ChatFolderEditor.svelte';
import { readChatFolders } from './folders';

const summary = (id: string, title: string, extra: Record<string, unknown> = {}) => ({
  chat: { id, type: 'group', title, updated_at: `2026-01-0${id.length}T00:00:00Z` },
  ...extra,
});

let bridge: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  stubAnimations();
  bridge = installFakeBridge((cmd, args) => (cmd === 'update_settings' ? { ...args, updated_at: '2026-02-01T00:00:00Z' } : null));
  hydrateChats([
    summary('a', 'Альфа', { unread_count: 70 }),
    summary('bb', 'Бета', { unread_count: 40 }),
    summary('ccc', 'Архивный', { archived_at: '2026-01-05T00:00:00Z', unread_count: 9 }),
  ]);
  appSettings.set(
    normalizeSettings({ extra: { chat_folders: [{ id: 'f', name: 'Работа', chat_ids: ['a', 'bb', 'ccc', 'gone'] }, { id: 'z', name: 'Пусто', chat_ids: ['ccc'] }] } }),
  );
});
afterEach(() => {
  bridge.uninstall();
  resetChats();
});

const lastToast = () => get(toasts).at(-1)?.message;
const folders = () => readChatFolders(get(appSettings).extra);
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('folder editor', () => {
  it('counts stored ids in the list, shown chats in the folder, and unread of shown chats only', async () => {
    render(ChatFolderEditor);
    const work = screen.getByRole('button', { name: /Работа/ });
    expect(within(work).getByText('4 чата')).toBeTruthy();
    expect(within(work).getByText('99+')).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: /Пусто/ }));
    expect(screen.getByText('0 чатов')).toBeTruthy();
    expect(screen.getByText(/В папке пока нет чатов/)).toBeTruthy();
  });

  it('finds nothing for an unknown name, and creates a folder that opens at once', async () => {
    render(ChatFolderEditor);
    await fireEvent.input(screen.getByRole('searchbox', { name: 'Поиск папок' }), { target: { value: 'нет такой' } });
    expect(screen.getByText('Ничего не найдено')).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: 'Создать папку' }));
    await fireEvent.input(screen.getByRole('textbox', { name: 'Название' }), { target: { value: ' Семья ' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Создать' }));
    await settle();
    expect(folders().map((f) => f.name)).toEqual(['Работа', 'Пусто', 'Семья']);
    expect(lastToast()).toBe('Папка «Семья» создана');
    expect(screen.getByRole('button', { name: 'К списку папок' })).toBeTruthy();
    expect(screen.getByText(/Нажмите «Добавить чаты»/)).toBeTruthy();
  });

  it('adds picked chats, removes one on long press, and deletes the open folder back to the list', async () => {
    render(ChatFolderEditor);
    await fireEvent.click(screen.getByRole('button', { name: /Пусто/ }));
    await fireEvent.click(screen.getByRole('button', { name: 'Добавить чаты' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Альфа' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Бета' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Добавить (2)' }));
    await settle();
    expect(folders()[1].chat_ids).toEqual(['ccc', 'a', 'bb']);
    expect(lastToast()).toBe('Добавлено: 2');

    await fireEvent.contextMenu(document.querySelector('[data-chat-id="a"]')!);
    await settle();
    expect(folders()[1].chat_ids).toEqual(['ccc', 'bb']);
    expect(lastToast()).toBe('Убрано из папки');

    await fireEvent.click(screen.getByRole('button', { name: 'Настройки папки' }));
    await fireEvent.input(screen.getByRole('textbox', { name: 'Название' }), { target: { value: '   ' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    expect(lastToast()).toBe('Введите название');
    await fireEvent.click(screen.getByRole('button', { name: 'Удалить' }));
    await settle();
    expect(folders().map((f) => f.id)).toEqual(['f']);
    expect(lastToast()).toBe('Папка «Пусто» удалена');
    expect(screen.getByRole('button', { name: 'Создать папку' })).toBeTruthy();
  });

  it('shows a failed save and keeps the sheet open', async () => {
    bridge.uninstall();
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'update_settings') throw { kind: 'other', message: 'Сервер отклонил настройки' };
      return null;
    });
    render(ChatFolderEditor);
    await fireEvent.click(screen.getByRole('button', { name: 'Создать папку' }));
    await fireEvent.input(screen.getByRole('textbox', { name: 'Название' }), { target: { value: 'Новая' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Создать' }));
    await settle();
    expect(lastToast()).toContain('Сервер отклонил настройки');
    expect(screen.getByRole('button', { name: 'Создать' })).toBeTruthy();
  });
});
