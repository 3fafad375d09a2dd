// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type BridgeHandler } from '../../testing/fakeBridge';
import type { ChatSummary } from '../core/model';
import { archiveLocked } from './archiveLock';
import {
  extraUsernames,
  filterChatsByQuery,
  normalizeSearchQuery,
  resultSections,
  searchableChats,
  searchChatListEntries,
  type ChatListEntry,
} from './search';

const anna = { id: 'u-anna', username: 'anna', first_name: 'Анна', profile_extra: { extra_usernames: ['@annie'] } };
const chats: ChatSummary[] = [
  { chat: { id: 'd1', type: 'direct' }, peer: anna, last_message: { id: 'm1', chat_id: 'd1', text: 'Привет' } },
  { chat: { id: 'c1', type: 'channel', title: 'Новости', username: 'news' } },
  { chat: { id: 'g1', type: 'group', title: 'Команда' }, archived_at: '2026-01-01T00:00:00Z' },
];

let bridge: ReturnType<typeof installFakeBridge> | null = null;
afterEach(() => bridge?.uninstall());
const answering = (answers: Record<string, BridgeHandler>) => {
  bridge = installFakeBridge((cmd, args) => {
    const answer = answers[cmd];
    if (!answer) throw new Error(`unexpected ${cmd}`);
    return answer(cmd, args);
  });
  return bridge;
};
const kinds = (entries: readonly ChatListEntry[]) =>
  entries.map((e) => (e.kind === 'user' ? `user:${e.user.id}` : `${e.kind}:${e.summary.chat.id}`));

describe('search merge', () => {
  it('lists every chat for a query of only "@" without asking the server', async () => {
    const b = answering({});
    expect(kinds(await searchChatListEntries(' @@ ', chats))).toEqual(['chat:d1', 'chat:c1', 'chat:g1']);
    expect(b.commands()).toEqual([]);
  });

  it('asks for the name without "@", shows a person with a chat once and drops duplicate answers', async () => {
    const b = answering({
      search_users: () => ({ users: [anna, { id: 'u-bob' }, { id: 'u-bob' }, { name: 'no id' }] }),
      search_public_chats: () => ({ chats: [{ chat: { id: 'd1' } }, { chat: { id: 'p1', type: 'group' } }, { chat: { id: 'p1' } }] }),
    });
    const entries = await searchChatListEntries('@an', chats);
    expect(b.commands().map((c) => c.args)).toEqual([{ username: 'an' }, { query: 'an' }]);
    expect(kinds(entries)).toEqual(['chat:d1', 'user:u-bob', 'public-chat:p1']);
  });

  it('finds a chat by an extra username of its peer', async () => {
    answering({ search_users: () => ({}), search_public_chats: () => ({}) });
    expect(kinds(await searchChatListEntries('@annie', chats))).toEqual(['chat:d1']);
  });

  it('falls back to the exact public name when public search fails, and stays quiet when both fail', async () => {
    answering({
      search_users: () => {
        throw new Error('down');
      },
      search_public_chats: () => {
        throw new Error('down');
      },
      get_public_chat: () => ({ chat: { id: 'p9', type: 'channel' } }),
    });
    expect(kinds(await searchChatListEntries('exact', chats))).toEqual(['public-chat:p9']);
    answering({
      search_users: () => null,
      search_public_chats: () => {
        throw new Error('down');
      },
      get_public_chat: () => {
        throw new Error('none');
      },
    });
    expect(await searchChatListEntries('zzz', chats)).toEqual([]);
  });

  it('matches names, usernames, chat names and previews, keeping the order', () => {
    expect(filterChatsByQuery(chats, 'ПРИВ').map((c) => c.chat.id)).toEqual(['d1']);
    expect(filterChatsByQuery(chats, 'new').map((c) => c.chat.id)).toEqual(['c1']);
    expect(filterChatsByQuery([{ chat: { id: 'x', type: 'group' } }], 'a')).toEqual([]);
    expect(normalizeSearchQuery('  @@ann ')).toBe('ann');
  });

  it('leaves archived chats out while the archive is locked', () => {
    const extra = { archives: { enabled: true, password_enabled: true, password_hash: 'x' } };
    expect(archiveLocked(extra, 0, 1000)).toBe(true);
    expect(archiveLocked(extra, 2000, 1000)).toBe(false);
    expect(searchableChats(chats, archiveLocked(extra, 0, 1000)).map((c) => c.chat.id)).toEqual(['d1', 'c1']);
    expect(searchableChats(chats, false)).toHaveLength(3);
  });
});

describe('result sections', () => {
  const entries: ChatListEntry[] = [
    { kind: 'chat', summary: { chat: { id: 'mine', type: 'channel' } } },
    { kind: 'user', user: { id: 'u' } },
    { kind: 'public-chat', summary: { chat: { id: 'p1', type: 'channel' } } },
    { kind: 'public-chat', summary: { chat: { id: 'p2', type: 'group' } } },
  ];
  const shape = (scope: Parameters<typeof resultSections>[1], list = entries) =>
    resultSections(list, scope).map((s) => [s.heading, s.entries.length]);

  it.each([
    ['all', [['Пользователи', 1], ['Чаты', 1], ['Каналы и группы', 2]]],
    ['people', [['Люди', 1]]],
    ['channels', [['Каналы', 1], ['', 1]]],
    ['groups', [['Группы', 1]]],
  ] as const)('scope %s', (scope, expected) => {
    expect(shape(scope)).toEqual(expected);
  });

  it('heads the public channels when none of mine match', () => {
    expect(shape('channels', entries.slice(1))).toEqual([['Каналы', 1]]);
  });
});

describe('extra usernames', () => {
  it('keeps up to five distinct trimmed names', () => {
    expect(extraUsernames({ extra_usernames: [' @a ', 'A', '', 7, 'b', 'c', 'd', 'e', 'f'] })).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(extraUsernames({ extra_usernames: 'a' })).toEqual([]);
    expect(extraUsernames(null)).toEqual([]);
  });
});
