import { describe, expect, it } from 'vitest';
import type { ChatSummary } from '../core/model';
import {
  activeChatFolderId,
  addChatFolder,
  addChatsToFolder,
  chatFoldersWithAll,
  chatSwipeAction,
  folderUnreadCount,
  readChatFolders,
  removeChatFolder,
  removeChatsFromFolder,
  renameChatFolder,
  swipeActionSpec,
} from './folders';
import { formatUsername, inviteLink, publicChatLink } from './links';

const chat = (id: string, extra: Partial<ChatSummary> = {}): ChatSummary => ({ chat: { id, type: 'group' }, ...extra });
const work = { id: 'w', name: 'Работа', kind: 'custom', chat_ids: ['a', 'b'] };

describe('folder reading', () => {
  it('keeps only valid custom folders and cleans their chat ids', () => {
    const extra = {
      chat_folders: [
        { id: 'all', name: 'Все', chat_ids: [] },
        { id: 'x', name: '   ', chat_ids: [] },
        'folder',
        { id: ' f ', name: ' Друзья ', kind: 'all', chat_ids: ['a', '', 'a', 7, 'b'] },
        { id: 'g', name: 'Без списка', chat_ids: 'a' },
      ],
    };
    expect(readChatFolders(extra)).toEqual([
      { id: 'f', name: 'Друзья', kind: 'custom', chat_ids: ['a', 'b'] },
      { id: 'g', name: 'Без списка', kind: 'custom', chat_ids: [] },
    ]);
  });

  it.each([[null], [[1, 2]], ['text'], [{ chat_folders: { id: 'f' } }]])('reads %j as no custom folders', (extra) => {
    expect(chatFoldersWithAll(extra).map((f) => f.id)).toEqual(['all']);
  });

  it('falls back to the built-in folder when the active one is gone or malformed', () => {
    const folders = chatFoldersWithAll({ chat_folders: [work] });
    expect(activeChatFolderId({ chat_folders_active: 'w' }, folders)).toBe('w');
    expect(activeChatFolderId({ chat_folders_active: 'gone' }, folders)).toBe('all');
    expect(activeChatFolderId({ chat_folders_active: 5 }, folders)).toBe('all');
  });
});

describe('folder writers', () => {
  const base = { chat_folders: [work, { id: 'v', name: 'Учёба', kind: 'custom', chat_ids: [] }], theme_extra: 1 };

  it('adds ids after the folder own ones without duplicates or blanks, and removes them', () => {
    const added = addChatsToFolder(base, 'w', ['c', 'a', '', 'd']);
    expect(readChatFolders(added)[0].chat_ids).toEqual(['a', 'b', 'c', 'd']);
    expect(added.theme_extra).toBe(1);
    expect(readChatFolders(removeChatsFromFolder(added, 'w', ['a', 'd']))[0].chat_ids).toEqual(['b', 'c']);
    expect(addChatsToFolder(base, 'w', [])).toBe(base);
  });

  it('appends a new folder with a fresh id and a trimmed name', () => {
    const { extra, folder } = addChatFolder(base, '  Семья ');
    expect(folder).toMatchObject({ name: 'Семья', kind: 'custom', chat_ids: [] });
    expect(folder.id).toMatch(/^folder-[0-9a-z]+-[0-9a-z]{1,7}$/);
    expect(readChatFolders(extra).map((f) => f.name)).toEqual(['Работа', 'Учёба', 'Семья']);
  });

  it('ignores a rename to blanks', () => {
    expect(renameChatFolder(base, 'w', '   ')).toEqual(base);
    expect(readChatFolders(renameChatFolder(base, 'w', ' Офис '))[0].name).toBe('Офис');
  });

  it('moves the active choice back to the built-in folder only when the active folder is removed', () => {
    expect(removeChatFolder({ ...base, chat_folders_active: 'w' }, 'w').chat_folders_active).toBe('all');
    expect(removeChatFolder({ ...base, chat_folders_active: 'v' }, 'w').chat_folders_active).toBe('v');
  });

  it('counts unread over the folder chats, ignoring negative and missing counts', () => {
    const chats = [chat('a', { unread_count: 3 }), chat('b', { unread_count: -5 }), chat('c', { unread_count: 4 }), chat('a2')];
    expect(folderUnreadCount(chats, readChatFolders(base)[0])).toBe(3);
    expect(folderUnreadCount(chats, chatFoldersWithAll({})[0])).toBe(7);
  });
});

describe('swipe setting', () => {
  it.each([
    ['pin', {}, 'Закрепить', 'pin'],
    ['pin', { pinned_at: '2026-01-01' }, 'Открепить', 'unpin'],
    ['mute', {}, 'Без звука', 'bell-off'],
    ['mute', { muted: true }, 'Со звуком', 'bell'],
    ['archive', {}, 'Удалить', 'delete'],
  ] as const)('%s on %j reads as %s', (value, fields, label, icon) => {
    const spec = swipeActionSpec(chatSwipeAction({ chat_swipe_left: value }), chat('a', fields));
    expect(spec).toMatchObject({ label, icon });
  });

  it('gives no action for "none"', () => {
    expect(swipeActionSpec(chatSwipeAction({ chat_swipe_left: 'none' }), chat('a'))).toBeNull();
  });
});

describe('usernames and links', () => {
  it.each([
    ['@@tarnivelkos/Anna ', '@Anna'],
    ['', ''],
    [null, ''],
    ['@@', ''],
  ])('formatUsername(%j) is %j', (input, out) => {
    expect(formatUsername(input)).toBe(out);
  });

  it('builds public and invite links on the web origin', () => {
    expect(publicChatLink('@news')).toBe('https://tarnivelkos.app/@news');
    expect(inviteLink('tarnivelkos://join/Ab c?x=1#y')).toBe('https://tarnivelkos.app/invite/Ab%20c');
    expect(inviteLink('HTTPS://example.org/join/abc')).toBe('HTTPS://example.org/join/abc');
    expect(inviteLink('  ')).toBe('');
  });
});
