// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeChatId, readingChatId, rolesVersion } from '../chats/activeChat';
import { blocks, setBlocks } from '../chats/blocks';
import { botKeyboards } from '../chats/botKeyboards';
import { installCallFacade } from '../calls/callFacade';
import { chats, hydrateChats } from '../chats/chats';
import type { ChatSummary } from '../model/types';
import { draftsByChat } from '../messages/drafts';
import { mergeSyncMessages, messagesByChat, pinnedMessagesOf, resetMessages, setPinnedMessages } from '../messages/messages';
import { readSnapshot } from '../session/snapshot';
import { resetReadMarks } from '../messages/incomingMessage';
import { resetDeliveryReceipts } from '../messages/deliveryReceipts';
import { pinLog } from '../chats/pinLog';
import { presenceByUser } from './presence';
import '../domains';
import { handleRealtimeEvent } from './realtimeDispatch';
import { registeredRealtimeTypes, registerRealtimeHandlers } from './registry';
import { currentUser, setCurrentUser } from '../session/routes';
import { appSettings } from '../settings/settings';
import { toasts } from '../platform/toasts';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { typingByChat } from '../messages/typing';

const ME = { id: 'me', username: 'me' };
const group = (id: string, extra: Partial<ChatSummary> = {}): ChatSummary => ({
  chat: { id, type: 'group', updated_at: '2026-01-01T00:00:00Z' },
  ...extra,
});
const msg = (id: string, chatId = 'g', sender = 'u2') => ({ id, chat_id: chatId, sender_id: sender, text: id, created_at: '2026-02-01T00:00:00Z' });
const ev = (type: string, payload?: unknown) => handleRealtimeEvent({ type, payload });
const flush = () => new Promise((r) => setTimeout(r, 0));

let bridge: ReturnType<typeof installFakeBridge>;
let host: (cmd: string, args: Record<string, unknown>) => unknown;
beforeEach(() => {
  localStorage.clear();
  resetMessages();
  resetReadMarks();
  resetDeliveryReceipts();
  setBlocks([]);
  setCurrentUser(ME);
  activeChatId.set(null);
  readingChatId.set(null);
  host = () => null;
  bridge = installFakeBridge((cmd, args) => host(cmd, args));
  hydrateChats([group('g', { members: [{ user_id: 'u2', user: { id: 'u2', username: 'bob', last_seen_hidden: true } }] })]);
});
afterEach(() => bridge.uninstall());

const sent = () => bridge.commands().map((c) => c.cmd);
/** The chat open on screen, its list at the end, the app in front. */
function reading(id: string) {
  activeChatId.set(id);
  readingChatId.set(id);
}

describe('registry', () => {
  it('every event type has exactly one domain row once the domains load', () => {
    expect([...registeredRealtimeTypes()].sort()).toEqual(
      [
        'message.new', 'message.edited', 'message.deleted', 'message.read', 'message.reaction', 'message.comment.new',
        'message.comments_count', 'message.status', 'chat.created', 'chat.updated', 'secret_chat.updated', 'chat.deleted',
        'chat.banned', 'chat.pins.updated', 'roles.updated', 'bot.keyboard', 'presence.update', 'typing.update',
        'draft.updated', 'settings.updated', 'profile.updated', 'block.updated', 'wallet.backup_updated', 'call.state',
        'call.offer', 'call.answer', 'call.ice', 'call.reject', 'call.end', 'call.accepted', 'call.local_end',
        'call.group_join', 'call.group_leave', 'call.group_presence',
      ].sort(),
    );
    expect(() => registerRealtimeHandlers({ 'message.new': () => undefined })).toThrow(/twice/);
  });

  it('handles events in arrival order, a throwing handler never stopping the next', () => {
    ev('message.new', msg('a'));
    ev('message.edited', { ...msg('a'), text: 'one', reactions: 'not a list', get comments_count(): number { throw new Error('hostile'); } });
    ev('message.edited', { ...msg('a'), text: 'two' });
    expect(get(messagesByChat).g.map((m) => m.text)).toEqual(['two']);
  });
});

describe('messages', () => {
  it('message.new in a closed chat: appended, counted, delivered; typing and presence follow the sender', async () => {
    ev('typing.update', { chat_id: 'g', user_id: 'u2', typing: true });
    ev('message.new', msg('m1'));
    await flush();
    expect(get(messagesByChat).g.map((m) => m.id)).toEqual(['m1']);
    expect(get(chats)[0].unread_count).toBe(1);
    expect(get(typingByChat)).toEqual({});
    expect(get(presenceByUser).u2).toMatchObject({ is_online: false, last_seen_hidden: true });
    expect(sent()).toEqual(['ack_delivered']);
  });

  it('message.new in the chat being read sends mark_read and ack_delivered', async () => {
    reading('g');
    ev('message.new', msg('m2'));
    await flush();
    expect(sent()).toEqual(['mark_read', 'ack_delivered']);
    expect(get(chats)[0].unread_count ?? 0).toBe(0);
  });

  it('message.new in the open chat not being read (unfocused, scrolled up) is delivered but stays unread', async () => {
    activeChatId.set('g');
    ev('message.new', msg('m2'));
    await flush();
    expect(sent()).toEqual(['ack_delivered']);
    expect(get(chats)[0].unread_count).toBe(1);
  });

  it('a burst into the chat being read is marked read at once for its first message, then once up to its newest', async () => {
    reading('g');
    for (const id of ['b1', 'b2', 'b3', 'b4']) ev('message.new', { ...msg(id), created_at: `2026-02-01T00:00:0${id[1]}Z` });
    await flush();
    const marks = () => bridge.commands().filter((c) => c.cmd === 'mark_read').map((c) => c.args);
    expect(marks()).toEqual([expect.objectContaining({ chatId: 'g', lastReadMessageId: 'b1' })]);
    await vi.waitFor(() =>
      expect(marks()).toEqual([expect.objectContaining({ lastReadMessageId: 'b1' }), expect.objectContaining({ chatId: 'g', lastReadMessageId: 'b4' })]),
    );
  });

  it('message.new from a shadow-blocked user changes nothing, not even typing', () => {
    setBlocks([{ blocked_id: 'sh', block_type: 'shadow' }]);
    ev('typing.update', { chat_id: 'g', user_id: 'sh', typing: true });
    ev('message.new', msg('m3', 'g', 'sh'));
    expect(get(messagesByChat).g).toBeUndefined();
    expect(get(typingByChat).g.sh).toBeDefined();
  });

  it('message.new for an unknown chat fetches it and lists it with that message', async () => {
    reading('new');
    host = (cmd) => (cmd === 'get_chat' ? { ...group('new'), unread_count: 7 } : null);
    ev('message.new', msg('m4', 'new'));
    await flush();
    await flush();
    expect(get(chats).find((s) => s.chat.id === 'new')).toMatchObject({ unread_count: 0, last_message: { id: 'm4' } });
  });

  it.each([
    ['message.edited', { ...msg('a'), text: 'edited' }, (m: Record<string, unknown>) => m.text, 'edited'],
    ['message.read', { chat_id: 'g', message_ids: ['a'], reader_id: 'u3' }, (m: Record<string, unknown>) => m.views_count, 1],
    ['message.reaction', { ...msg('a') }, (m: Record<string, unknown>) => m.reactions, []],
    ['message.comments_count', { chat_id: 'g', message_id: 'a', comments_count: 4 }, (m: Record<string, unknown>) => m.comments_count, 4],
    ['message.status', { chat_id: 'g', message_id: 'a', send_status: 'read' }, (m: Record<string, unknown>) => m.is_read, true],
  ])('%s updates the loaded message', (type, payload, read, want) => {
    ev('message.new', msg('a'));
    ev(type, payload);
    expect(read(get(messagesByChat).g[0] as never)).toEqual(want);
  });

  it('a record without reactions has none, whether a sync or an event brings it', () => {
    const thumbs = [{ emoji: '👍', count: 1, mine: false }];
    mergeSyncMessages(['a', 'b'].map((id) => ({ ...msg(id), reactions: thumbs })));
    mergeSyncMessages(readSnapshot({ messages: [{ ...msg('a'), text: 'из синхронизации' }] }).messages ?? []);
    ev('message.edited', { ...msg('b'), text: 'из события' });
    expect(get(messagesByChat).g.map((m) => [m.text, m.reactions])).toEqual([['из синхронизации', []], ['из события', []]]);
  });

  describe("the user's own read from another device", () => {
    const unreadOf = (id: string) => get(chats).find((s) => s.chat.id === id)?.unread_count ?? 0;
    const read = (chatId: string, ids: string[], reader = 'me') => ev('message.read', { chat_id: chatId, message_ids: ids, reader_id: reader });
    beforeEach(async () => {
      // Three unread of which only the last two are loaded here.
      hydrateChats([group('g', { unread_count: 1, last_message: msg('n1') })]);
      ev('message.new', msg('n2'));
      ev('message.new', msg('n3'));
      await flush();
      host = (cmd) => (cmd === 'get_chat' ? { ...group('g'), unread_count: 1, last_message: msg('n3') } : null);
    });

    it.each([
      ['up to the last message clears the count', [['n1', 'n2', 'n3']], 0, []],
      ['again, and out of order, changes nothing more', [['n3'], ['n3'], ['n1']], 0, []],
      ['up to an earlier message asks the server what remains', [['n1', 'n2']], 1, ['get_chat']],
      ['of messages never loaded asks the server too', [['n0']], 1, ['get_chat']],
      ["by someone else leaves the user's count", [], 3, []],
    ])('%s', async (_name, reads, want, asked) => {
      bridge.calls.length = 0;
      for (const ids of reads) read('g', ids);
      if (reads.length === 0) read('g', ['n1', 'n2', 'n3'], 'u2');
      await flush();
      expect(unreadOf('g')).toBe(want);
      expect(sent().filter((c) => c === 'get_chat')).toEqual(asked);
    });

    it('for a chat not in the list changes nothing', async () => {
      bridge.calls.length = 0;
      read('unknown', ['x']);
      await flush();
      expect(get(chats).map((s) => s.chat.id)).toEqual(['g']);
      expect(sent()).toEqual([]);
    });
  });

  it('message.deleted removes it; message.comment.new and reactions raise window events', () => {
    const seen: string[] = [];
    const on = (e: Event) => seen.push(e.type);
    window.addEventListener('korvallin:comment-new', on);
    window.addEventListener('korvallin:message-updated', on);
    ev('message.new', msg('a'));
    ev('message.reaction', { ...msg('a'), reactions: [{ emoji: '👍' }] });
    ev('message.comment.new', { message_id: 'a' });
    ev('message.deleted', { id: 'a' });
    expect(seen).toEqual(['korvallin:message-updated', 'korvallin:comment-new']);
    expect(get(messagesByChat).g).toEqual([]);
  });
});

describe('chats, people and settings', () => {
  it('chat.created, chat.updated, secret_chat.updated upsert; chat.deleted removes', () => {
    ev('chat.created', group('c1'));
    ev('secret_chat.updated', { ...group('c2'), chat: { id: 'c2', type: 'secret', updated_at: '2026-01-02T00:00:00Z' } });
    ev('chat.updated', { ...group('c1'), title: 'T' });
    ev('chat.deleted', { chat_id: 'g' });
    expect(get(chats).map((s) => s.chat.id).sort()).toEqual(['c1', 'c2']);
  });

  it('chat.banned shows the toast and removes the chat', () => {
    ev('chat.banned', { chat_id: 'g', type: 'channel' });
    expect(get(toasts).at(-1)?.message).toBe('Вы были забанены в этом канале');
    expect(get(chats)).toEqual([]);
  });

  it('roles.updated for the open chat reloads it and bumps the roles version', async () => {
    activeChatId.set('g');
    const before = get(rolesVersion);
    ev('roles.updated', { chat_id: 'g' });
    ev('roles.updated', { chat_id: 'other' });
    await flush();
    expect(get(rolesVersion)).toBe(before + 1);
    expect(sent()).toEqual(['get_chat']);
  });

  it('chat.pins.updated adds one notice per newly pinned message', () => {
    setPinnedMessages('g', [{ message_id: 'a', pinned_at: '1' }]);
    ev('chat.pins.updated', { chat_id: 'g', pins: [{ message_id: 'a', pinned_at: '1', pinned_by: 'u2' }, { message_id: 'b', pinned_at: '2', pinned_by: 'u2' }] });
    ev('chat.pins.updated', { chat_id: 'g', pins: [{ message_id: 'c', pinned_at: '3', pinned_by: 'me' }] });
    expect(get(pinLog).g.map((e) => [e.id, e.text])).toEqual([
      ['pin-log:b:2', '@bob закрепил сообщение'],
      ['pin-log:c:3', 'Вы закрепили сообщение'],
    ]);
    expect(pinnedMessagesOf('g').map((p) => p.message_id)).toEqual(['c']);
  });

  it('bot.keyboard, presence.update, typing.update, draft.updated, block.updated, settings.updated, profile.updated', () => {
    ev('bot.keyboard', { chat_id: 'g', keyboard: [[{ text: 'Да' }, { text: 'Нет' }]] });
    ev('presence.update', { user_id: 'u5', is_online: true, last_seen_at: '2026-01-01T00:00:00Z' });
    ev('typing.update', { chat_id: 'g', user_id: 'u5', typing: true, kind: 'voice' });
    ev('draft.updated', { chat_id: 'g', text: 'черновик' });
    ev('block.updated', { blocked_id: 'u9', block_type: 'standard' });
    ev('settings.updated', { theme: 'dark', updated_at: '2030-01-01T00:00:00Z' });
    ev('profile.updated', { id: 'me', username: 'renamed' });
    expect(get(botKeyboards).g).toHaveLength(1);
    expect(get(presenceByUser).u5.is_online).toBe(true);
    expect(get(typingByChat).g.u5.kind).toBe('voice');
    expect(get(draftsByChat).g).toBe('черновик');
    expect(get(blocks)).toEqual([{ blocked_id: 'u9', block_type: 'standard' }]);
    expect(get(appSettings).theme).toBe('dark');
    expect(get(currentUser)?.username).toBe('renamed');
  });

  it.each([
    ['unknown type', { type: 'nope.nope', payload: {} }],
    ['no type', { payload: {} }],
    ['payload of the wrong type', { type: 'message.new', payload: 'text' }],
    ['missing fields', { type: 'message.read', payload: { chat_id: 'g' } }],
    ['wrong field types', { type: 'typing.update', payload: { chat_id: 5, user_id: 'x' } }],
    ['wallet.backup_updated', { type: 'wallet.backup_updated' }],
  ])('ignores %s without touching the stores', (_n, event) => {
    const before = [get(chats), get(messagesByChat), get(typingByChat)];
    handleRealtimeEvent(event as never);
    expect([get(chats), get(messagesByChat), get(typingByChat)]).toEqual(before);
  });
});

describe('call signals', () => {
  it('handles the signals of one call strictly in order, a failure breaking neither that chain nor others', async () => {
    const order: string[] = [];
    let releaseFirst: () => void = () => {};
    const remove = installCallFacade({
      handleCallSignal: async (_type, payload) => {
        const p = payload as { call_id: string; n: number };
        if (p.n === 1) await new Promise<void>((r) => (releaseFirst = r));
        order.push(`${p.call_id}:${p.n}`);
        if (p.n === 1) throw new Error('bad ice');
      },
      applyCallStateEvent: vi.fn(),
    });
    ev('call.ice', { call_id: 'A', n: 1 });
    ev('call.ice', { call_id: 'A', n: 2 });
    ev('call.answer', { call_id: 'B', n: 3 });
    ev('call.state', { call_id: 'A', participants: [] });
    await flush();
    expect(order).toEqual(['B:3']);
    releaseFirst();
    await flush();
    await flush();
    expect(order).toEqual(['B:3', 'A:1', 'A:2']);
    remove();
  });

  it('a failing call.offer shows one toast under its key', async () => {
    const remove = installCallFacade({ handleCallSignal: () => Promise.reject(new Error('x')) });
    ev('call.offer', { call_id: 'C' });
    ev('call.offer', { call_id: 'D' });
    await flush();
    await flush();
    expect(get(toasts).filter((t) => t.key === 'call:signal-offer')).toHaveLength(1);
    remove();
  });
});
