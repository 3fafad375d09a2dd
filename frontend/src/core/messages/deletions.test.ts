// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readingChatId } from '../chats/activeChat';
import { chats, findChat, hydrateChats, upsertChat } from '../chats/chats';
import type { ChatMessage, ChatSummary } from '../model/types';
import { handleRealtimeEvent } from '../realtime/realtimeDispatch';
import { setCurrentUser } from '../session/routes';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { at, message } from '../../../testing/messageFixtures';
import { missingFromPage } from './messageMerge';
import {
  appendMessage,
  loadMessages,
  mergeLoadedMessages,
  mergeSyncMessages,
  messagesByChat,
  pinnedMessagesOf,
  removeMessageForMe,
  replaceLocalMessage,
  resetMessages,
  setPinnedMessages,
} from './messages';
import './realtimeHandlers';

/** A message of the peer's unless told otherwise. */
const m = (id: string, s: number, extra: Partial<ChatMessage> = {}) => message(id, s, { sender_id: 'peer', ...extra });
const group = (last?: ChatMessage, unread = 0): ChatSummary => ({
  chat: { id: 'c', type: 'group', updated_at: at(0) },
  unread_count: unread,
  ...(last ? { last_message: last } : {}),
});
const ids = () => (get(messagesByChat).c ?? []).map((x) => x.id);
const row = () => findChat('c');
const ev = (type: string, payload: unknown) => handleRealtimeEvent({ type, payload });

let bridge: ReturnType<typeof installFakeBridge>;
let serverPage: ChatMessage[] = [];
beforeEach(() => {
  localStorage.clear();
  resetMessages();
  hydrateChats([]);
  readingChatId.set(null);
  setCurrentUser({ id: 'me', username: 'me' });
  serverPage = [];
  bridge = installFakeBridge((cmd) => {
    if (cmd === 'list_messages') return { messages: serverPage };
    if (cmd === 'get_chat') return group(serverPage.at(-1), 0);
    return { messages: [] };
  });
});
afterEach(() => {
  bridge.uninstall();
});

describe('a deletion wins over every copy, whichever arrives first', () => {
  it.each([
    ['a realtime copy', () => ev('message.new', m('b', 2))],
    ['the host cache page', () => mergeLoadedMessages('c', [m('a', 1), m('b', 2)], null)],
    ['a history page that still holds it', () => mergeLoadedMessages('c', [], [m('a', 1), m('b', 2)])],
    ['a late send answer', () => replaceLocalMessage('local:1', m('b', 2, { sender_id: 'me' }))],
    ['an edit', () => ev('message.edited', m('b', 2, { text: 'правка' }))],
  ])('deleted before %s arrives', (_name, arrive) => {
    appendMessage(m('a', 1));
    appendMessage(m('local:1', 0, { local_id: 'local:1', sender_id: 'me', send_status: 'sending' }));
    hydrateChats([group(m('a', 1))]);
    ev('message.deleted', { id: 'b', chat_id: 'c' });
    arrive();
    expect(ids()).not.toContain('b');
    expect(row()?.last_message?.id).toBe('a');
    expect(row()?.unread_count).toBe(0);
  });

  it('a delete before its message sends no receipt; twice, or for an unknown chat, changes nothing more', () => {
    ev('message.deleted', { id: 'x', chat_id: 'nowhere' });
    ev('message.deleted', { id: 'x', chat_id: 'nowhere' });
    ev('message.deleted', { id: 'y' });
    ev('message.new', m('x', 1));
    expect(get(messagesByChat).c).toBeUndefined();
    expect(bridge.commands().map((c) => c.cmd)).not.toContain('ack_delivered');
  });
});

describe('an edit stands against an older copy, whichever path brings it', () => {
  it.each([
    ['the host cache page', (copy: ChatMessage) => mergeLoadedMessages('c', [copy], null)],
    ['a history page', (copy: ChatMessage) => mergeLoadedMessages('c', [], [copy])],
    ['a sync page', (copy: ChatMessage) => mergeSyncMessages([copy])],
    ['a realtime edit', (copy: ChatMessage) => ev('message.edited', copy)],
    ['a reaction with its copy', (copy: ChatMessage) => ev('message.reaction', copy)],
  ])('%s', (_name, arrive) => {
    appendMessage(m('a', 1));
    appendMessage(m('b', 2, { text: 'до правки' }));
    hydrateChats([group(m('b', 2, { text: 'до правки' }))]);
    ev('message.edited', m('b', 2, { text: 'правка', edited_at: at(5) }));
    arrive(m('b', 2, { text: 'до правки' }));
    arrive(m('b', 2, { text: 'ранняя правка', edited_at: at(4) }));
    expect(get(messagesByChat).c.find((x) => x.id === 'b')).toMatchObject({ text: 'правка', edited_at: at(5) });
    expect(row()?.last_message?.text).toBe('правка');
    arrive(m('b', 2, { text: 'новая правка', edited_at: at(6) }));
    expect(row()?.last_message?.text).toBe('новая правка');
  });
});

describe('the chat row follows the merge', () => {
  it('the previous loaded message becomes the preview; an edit of the last one shows in it', () => {
    // The hidden list outlives the test: its id is this test's own.
    hydrateChats([group(m('b', 2))]);
    appendMessage(m('hidden', 1));
    appendMessage(m('b', 2));
    ev('message.edited', m('b', 2, { text: 'исправлено' }));
    expect(row()?.last_message?.text).toBe('исправлено');
    ev('message.deleted', { id: 'b', chat_id: 'c' });
    expect(row()?.last_message?.id).toBe('hidden');
    removeMessageForMe('c', 'hidden');
    // Nothing left loaded: a stand-in without the text, until the newest page tells.
    expect(row()?.last_message).toMatchObject({ id: 'hidden', text: '' });
    expect(row()?.last_message?.deleted_at).toBeTruthy();
  });

  it.each([
    ['named', { id: 'b', chat_id: 'c' }],
    ['not named', { id: 'b' }],
  ])('with nothing loaded and its chat %s, the newest page is fetched and its newest message that is not gone becomes the preview', async (_name, deleted) => {
    hydrateChats([group(m('b', 2))]);
    serverPage = [m('a', 1), m('b', 2)];
    ev('message.deleted', deleted);
    expect(row()?.last_message?.text).toBe('');
    await vi.waitFor(() => expect(row()?.last_message?.id).toBe('a'));
    expect(bridge.commands().filter((c) => c.cmd === 'list_messages')).toHaveLength(1);
    expect(ids()).toEqual(['a']);
  });

  it('a chat whose every message went shows none', async () => {
    hydrateChats([group(m('a', 1))]);
    ev('message.deleted', { id: 'a', chat_id: 'c' });
    await vi.waitFor(() => expect(row()?.last_message).toBeUndefined());
  });

  it('a delete in a closed chat with unread messages takes the count from the server; the chat being read shows none', async () => {
    hydrateChats([group(m('b', 2), 1)]);
    appendMessage(m('a', 1));
    appendMessage(m('b', 2));
    ev('message.deleted', { id: 'b', chat_id: 'c' });
    await vi.waitFor(() => {
      expect(bridge.commands().map((c) => c.cmd)).toContain('get_chat');
      expect(row()?.unread_count).toBe(0);
    });
    readingChatId.set('c');
    upsertChat(group(m('a', 1), 1));
    expect(get(chats)[0].unread_count).toBe(0);
  });

  it('pins of a deleted message go, and a late pin list does not bring them back', () => {
    appendMessage(m('a', 1));
    setPinnedMessages('c', [{ message_id: 'a' }, { message_id: 'z' }]);
    ev('message.deleted', { id: 'a', chat_id: 'c' });
    expect(pinnedMessagesOf('c').map((p) => p.message_id)).toEqual(['z']);
    ev('chat.pins.updated', { chat_id: 'c', pins: [{ message_id: 'a' }, { message_id: 'z' }] });
    expect(pinnedMessagesOf('c').map((p) => p.message_id)).toEqual(['z']);
  });

  it('an edit reaches the pinned copy of the message, loaded or not', () => {
    setPinnedMessages('c', [{ message_id: 'a', message: m('a', 1, { text: 'до правки' }) }, { message_id: 'z' }]);
    ev('message.edited', m('a', 1, { text: 'после правки', edited_at: at(5) }));
    expect(pinnedMessagesOf('c').map((p) => p.message?.text)).toEqual(['после правки', undefined]);
  });
});

describe('a newest page shows what was deleted while away', () => {
  it('a cached message the server no longer lists goes for good; one that arrives during the request stays', async () => {
    bridge.uninstall();
    serverPage = [m('a', 1), m('c', 3)];
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'get_local_messages') return { messages: [m('a', 1), m('b', 2), m('c', 3)] };
      if (cmd !== 'list_messages') return null;
      appendMessage(m('d', 4));
      return { messages: serverPage };
    });
    await loadMessages('c');
    expect(ids()).toEqual(['a', 'c', 'd']);
    expect(bridge.commands().filter((c) => c.cmd === 'forget_local_message').map((c) => c.args)).toEqual([{ chatId: 'c', id: 'b' }]);
    mergeLoadedMessages('c', [m('b', 2)], null);
    expect(ids()).toEqual(['a', 'c', 'd']);
  });

  it.each([
    ['a full page covers only from its oldest on', [m('x', 1), m('y', 5)], [m('y', 5), m('z', 6)], 2, undefined, []],
    ['a short page is the whole chat before `before`', [m('x', 1), m('y', 5), m('n', 9)], [m('y', 5)], 2, at(8), ['x']],
    ['unconfirmed copies and comments are never taken for deleted', [m('local:1', 7, { send_status: 'sending' }), m('k', 7, { comment_root_id: 'r' })], [], 50, undefined, []],
    ['an empty page of a chat: everything known went', [m('x', 1)], [], 50, undefined, ['x']],
  ] as const)('%s', (_n, known, page, limit, before, want) => {
    expect(missingFromPage(known, page, limit, before)).toEqual(want);
  });
});

describe('send status', () => {
  it('"delivered" shows; a late "delivered" never takes back "read"', () => {
    appendMessage(m('a', 1, { sender_id: 'me', send_status: 'sent' }));
    ev('message.status', { chat_id: 'c', message_id: 'a', send_status: 'delivered' });
    expect(get(messagesByChat).c[0].send_status).toBe('delivered');
    ev('message.status', { chat_id: 'c', message_id: 'a', send_status: 'read' });
    ev('message.status', { chat_id: 'c', message_id: 'a', send_status: 'delivered' });
    expect(get(messagesByChat).c[0]).toMatchObject({ send_status: 'read', is_read: true });
  });
});
