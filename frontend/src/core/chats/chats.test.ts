// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBlocks } from './blocks';
import {
  applyIncomingMessage,
  chats,
  clearUnread,
  hydrateChats,
  hydrateChatsFromCache,
  loadChats,
  loadChatsForFirstScreen,
  loadFirstChats,
  resetChats,
  patchPeerInChats,
  removeChat,
  upsertChat,
} from './chats';
import { syncBegin, syncEnd } from '../realtime/connectivity';
import type { ChatSummary } from '../model/types';
import { hideChatLocally } from './hiddenLists';
import { installFakeBridge } from '../../../testing/fakeBridge';

const msg = (chatId: string, at: string, sender = 'u2') => ({ id: `m-${chatId}-${at}`, chat_id: chatId, sender_id: sender, created_at: at });
const chat = (id: string, extra: Partial<ChatSummary> = {}, type = 'group'): ChatSummary => ({
  chat: { id, type, updated_at: '2026-01-01T00:00:00Z' },
  ...extra,
});
const ids = () => get(chats).map((s) => s.chat.id);

let bridge: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  localStorage.clear();
  hydrateChats([]);
  setBlocks([]);
});
afterEach(() => bridge?.uninstall());

describe('order and filter', () => {
  it('puts saved first, then pins newest first, then activity; hides empty direct chats', () => {
    hydrateChats([
      chat('old', { last_message: msg('old', '2026-01-02T00:00:00Z') }),
      chat('new', { last_message: msg('new', '2026-03-01T00:00:00Z') }),
      chat('pin1', { pinned_at: '2026-01-05T00:00:00Z' }),
      chat('pin2', { pinned_at: '2026-02-05T00:00:00Z' }),
      chat('saved', {}, 'saved'),
      chat('quiet'),
      chat('dm-empty', {}, 'direct'),
      chat('new', { last_message: msg('new', '2026-03-02T00:00:00Z') }),
    ]);
    expect(ids()).toEqual(['saved', 'pin2', 'pin1', 'new', 'old', 'quiet']);
  });

  it('loads and sorts 5,000 chats, one entry per id', () => {
    const many = Array.from({ length: 5000 }, (_, i) =>
      chat(`c${i}`, { last_message: msg(`c${i}`, new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString()) }),
    );
    hydrateChats(many);
    expect(get(chats)).toHaveLength(5000);
    expect(ids()[0]).toBe('c4999');
  });
});

describe('single updates', () => {
  it('a new message moves only its chat: above the others, below the saved chat and the pins', () => {
    hydrateChats([
      chat('saved', {}, 'saved'),
      chat('pin', { pinned_at: '2026-01-05T00:00:00Z', last_message: msg('pin', '2026-01-01T00:00:00Z') }),
      chat('a', { last_message: msg('a', '2026-01-02T00:00:00Z') }),
      chat('b', { last_message: msg('b', '2026-01-03T00:00:00Z') }),
      chat('c', { last_message: msg('c', '2026-01-04T00:00:00Z') }),
    ]);
    applyIncomingMessage(msg('a', '2026-02-01T00:00:00Z') as never, 'me', false);
    expect(ids()).toEqual(['saved', 'pin', 'a', 'c', 'b']);
    applyIncomingMessage(msg('pin', '2026-03-01T00:00:00Z') as never, 'me', false);
    applyIncomingMessage(msg('b', '2026-01-03T12:00:00Z') as never, 'me', false);
    expect(ids()).toEqual(['saved', 'pin', 'a', 'c', 'b']);
  });

  it('an upsert without pinned_at unpins; an empty direct chat is ignored even when listed', () => {
    hydrateChats([chat('a', { pinned_at: '2026-01-09T00:00:00Z' }), chat('b', { last_message: msg('b', '2026-01-03T00:00:00Z') })]);
    upsertChat(chat('a', { title: 'x' } as never));
    expect(ids()).toEqual(['b', 'a']);
    expect(get(chats)[1].pinned_at).toBeUndefined();

    hydrateChats([chat('d', { last_message: msg('d', '2026-01-01T00:00:00Z') }, 'direct')]);
    const before = get(chats);
    upsertChat(chat('d', {}, 'direct'));
    expect(get(chats)).toBe(before);
  });

  it('a chat hidden on this device comes back only when it changed later; a new message un-hides it', () => {
    hideChatLocally('h');
    upsertChat(chat('h'));
    expect(ids()).toEqual([]);
    upsertChat({ chat: { id: 'h', type: 'group', updated_at: new Date(Date.now() + 60_000).toISOString() } });
    expect(ids()).toEqual(['h']);
    hideChatLocally('g');
    applyIncomingMessage(msg('g', '2026-01-01T00:00:00Z') as never, 'me', false);
    expect(JSON.parse(localStorage.getItem('korvallin.hiddenChats.v1') ?? '{}')).not.toHaveProperty('g');
  });

  // The chat starts with two unread; an own message (a forward, another device) means all before it was read.
  it.each([
    ['from another user in a closed chat', 'u2', false, 3],
    ['own message', 'me', false, 0],
    ['in the open chat', 'u2', true, 2],
    ['from a shadow-blocked user', 'shadow', false, 2],
  ])('a new message %s', (_n, sender, open, unread) => {
    setBlocks([{ blocked_id: 'shadow', block_type: 'shadow' }]);
    hydrateChats([chat('a', { unread_count: 2 }), chat('b', { last_message: msg('b', '2026-02-01T00:00:00Z') })]);
    applyIncomingMessage(msg('a', '2026-03-01T00:00:00Z', sender) as never, 'me', open);
    expect(ids()).toEqual(['a', 'b']);
    expect(get(chats)[0]).toMatchObject({ unread_count: unread, last_message: { sender_id: sender } });
  });

  it('patches a profile into peers and members, keeping the same list when nobody matches', () => {
    hydrateChats([
      chat('a', { peer: { id: 'u1', username: 'old' }, last_message: msg('a', '2026-01-01T00:00:00Z') }, 'direct'),
      chat('b', { members: [{ user_id: 'u1', user: { id: 'u1' } }, { user_id: 'u1' }] }),
    ]);
    const before = get(chats);
    patchPeerInChats({ id: 'nobody', username: 'x' });
    expect(get(chats)).toBe(before);
    patchPeerInChats({ id: 'u1', username: 'new' });
    expect(get(chats)[0].peer?.username).toBe('new');
    expect(get(chats)[1].members).toEqual([{ user_id: 'u1', user: { id: 'u1', username: 'new' } }, { user_id: 'u1' }]);
  });
});

describe('loading', () => {
  it('keeps what is shown when the cache is empty or fails; loadChats passes its error on', async () => {
    hydrateChats([chat('shown')]);
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'list_chats_cached') return { chats: [] };
      throw { kind: 'api', status: 500, message: 'boom' };
    });
    await hydrateChatsFromCache();
    expect(ids()).toEqual(['shown']);
    await expect(loadChats()).rejects.toMatchObject({ status: 500 });
    expect(ids()).toEqual(['shown']);
  });

  it('a list answered late keeps the changes made while it was on its way; an older list changes nothing', async () => {
    hydrateChats([chat('left', { unread_count: 1 }), chat('read', { unread_count: 4 }), chat('old')]);
    const answers: Array<(list: unknown) => void> = [];
    bridge = installFakeBridge((cmd) => (cmd === 'list_chats' ? new Promise((resolve) => answers.push(resolve)) : null));
    const first = loadChats();
    const second = loadChats();
    upsertChat(chat('joined', { chat: { id: 'joined', type: 'channel', updated_at: '2026-05-01T00:00:00Z' } }));
    removeChat('left');
    clearUnread('read');
    // Both lists were made before the join, the leave and the read.
    const stale = { chats: [chat('left', { unread_count: 1 }), chat('read', { unread_count: 4 }), chat('old')] };
    answers[1]({ chats: [...stale.chats, chat('new')] });
    await second;
    expect(ids().sort()).toEqual(['joined', 'new', 'old', 'read']);
    expect(get(chats).find((s) => s.chat.id === 'read')?.unread_count).toBe(0);
    answers[0](stale);
    await first;
    expect(ids().sort()).toEqual(['joined', 'new', 'old', 'read']);
    // A list asked for after the changes is the server's word.
    const third = loadChats();
    answers[2]({ chats: [chat('old')] });
    await third;
    expect(ids()).toEqual(['old']);
  });

  it("the list screen's first ask joins the first sign-in's list, is left to a running sync, and asks by itself otherwise", async () => {
    const answers: Array<(list: unknown) => void> = [];
    bridge = installFakeBridge((cmd) => (cmd === 'list_chats' ? new Promise((resolve) => answers.push(resolve)) : null));
    const asks = () => bridge.commands().filter((c) => c.cmd === 'list_chats').length;
    syncBegin();
    const session = loadFirstChats();
    const screen = loadChatsForFirstScreen();
    answers[0]({ chats: [chat('a')] });
    await Promise.all([session, screen]);
    expect([asks(), ids()]).toEqual([1, ['a']]);
    // The sync that follows brings the rows.
    await loadChatsForFirstScreen();
    expect(asks()).toBe(1);
    syncEnd();
    const alone = loadChatsForFirstScreen();
    answers[1]({ chats: [chat('b')] });
    await alone;
    expect([asks(), ids()]).toEqual([2, ['b']]);
  });

  it('a list screen that mounts after the sign-in downloaded its list and the sync ended asks for none again', async () => {
    resetChats();
    bridge = installFakeBridge((cmd) => (cmd === 'list_chats' ? { chats: [chat('a')] } : null));
    const asks = () => bridge.commands().filter((c) => c.cmd === 'list_chats').length;
    syncBegin();
    await loadFirstChats();
    syncEnd();
    await loadChatsForFirstScreen();
    expect([asks(), ids()]).toEqual([1, ['a']]);
    // Later visits of the list screen ask as before.
    await loadChatsForFirstScreen();
    expect(asks()).toBe(2);
  });
});

describe('unchanged records', () => {
  it('a reload keeps the records that did not change and replaces the one that did; a repeated update publishes nothing', () => {
    const a = chat('a', { last_message: msg('a', '2026-01-02T00:00:00Z'), members: [{ user_id: 'u1' }] });
    const b = chat('b', { last_message: msg('b', '2026-01-03T00:00:00Z') });
    hydrateChats([a, b]);
    const [shownB, shownA] = get(chats);
    hydrateChats([structuredClone(a), { ...structuredClone(b), archived_at: '2026-01-04T00:00:00Z' }]);
    const [nextB, nextA] = get(chats);
    expect(nextA).toBe(shownA);
    expect(nextB).not.toBe(shownB);
    expect(nextB.archived_at).toBe('2026-01-04T00:00:00Z');

    const list = get(chats);
    upsertChat(structuredClone(nextB));
    expect(get(chats)).toBe(list);
    upsertChat({ ...structuredClone(nextB), muted: true });
    expect(get(chats)).not.toBe(list);
  });
});
