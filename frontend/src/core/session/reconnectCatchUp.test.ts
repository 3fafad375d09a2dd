// @vitest-environment jsdom
// What a reconnect brings in on its own: the host copy's answer merges like any list asked before the changes since,
// an offline answer of the host changes nothing, a chat left meanwhile is not reloaded, a gap is judged against what
// the chat held as the link came back, web mode asks the host nothing, and a failing step leaves the others.
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type BridgeCommandName } from '../../../testing/fakeBridge';
import { message } from '../../../testing/messageFixtures';
import { activeChatId } from '../chats/activeChat';
import { chats, hydrateChats, upsertChat } from '../chats/chats';
import { appendMessage, mergeLoadedMessages, messagesByChat, resetMessages } from '../messages/messages';
import type { ChatSummary } from '../model/types';
import { catchUpAfterReconnect } from './catchUp';

const place = vi.hoisted(() => ({ kind: 'desktop' as 'desktop' | 'web' }));
vi.mock('../platform/platform', async (original) => ({ ...(await original<object>()), appKind: () => place.kind }));

const chat = (id: string): ChatSummary => ({ chat: { id, type: 'group', updated_at: '2026-01-01T00:00:00Z' } });
const chatIds = () => get(chats).map((s) => s.chat.id).sort();
const messageIds = (chatId: string) => (get(messagesByChat)[chatId] ?? []).map((m) => m.id);

/** Answers a command when the test says so. */
function later() {
  let answer: (value: unknown) => void = () => undefined;
  const promise = new Promise((resolve) => (answer = resolve));
  return { promise, answer };
}

let bridge: ReturnType<typeof installFakeBridge>;
const asked = (cmd: BridgeCommandName) => bridge.commands().filter((c) => c.cmd === cmd);

/** A bridge whose answers the test gives; a command named in `held` waits for the test to answer it. */
function host(answers: Partial<Record<BridgeCommandName, unknown>>, held: BridgeCommandName[] = []) {
  const waiting = new Map(held.map((cmd) => [cmd, later()]));
  bridge = installFakeBridge((cmd) => waiting.get(cmd)?.promise ?? answers[cmd] ?? null);
  return (cmd: BridgeCommandName, value: unknown = answers[cmd] ?? null) => waiting.get(cmd)?.answer(value);
}

beforeEach(() => {
  localStorage.clear();
  place.kind = 'desktop';
  hydrateChats([chat('a')]);
  resetMessages();
  activeChatId.set(null);
});
afterEach(() => {
  vi.useRealTimers();
  bridge.uninstall();
  activeChatId.set(null);
});

describe('the sync a reconnect asks', () => {
  it('is a list asked before the changes made while it was on its way: a chat joined meanwhile stays', async () => {
    const answer = host({ list_chats: { chats: [chat('a')] }, full_sync: { chats: [chat('a')] } }, ['full_sync']);
    const done = catchUpAfterReconnect();
    await vi.waitFor(() => expect(asked('full_sync')).toHaveLength(1));
    upsertChat(chat('joined'));
    answer('full_sync');
    await done;
    expect(chatIds()).toEqual(['a', 'joined']);
  });

  it('answered offline, from the copy the host keeps, changes nothing', async () => {
    hydrateChats([chat('a'), chat('b')]);
    host({ list_chats: { chats: [chat('a'), chat('b')] }, full_sync: { offline: true, chats: [chat('a')] } });
    await catchUpAfterReconnect();
    expect(chatIds()).toEqual(['a', 'b']);
  });

  it('is asked in web mode too, where the page keeps the cursor of its last sync', async () => {
    place.kind = 'web';
    host({ list_chats: { chats: [chat('a')] }, full_sync: { changes_only: true, chats: [] } });
    await catchUpAfterReconnect();
    expect(asked('list_chats')).toHaveLength(1);
    expect(asked('full_sync')).toHaveLength(1);
    expect(chatIds()).toEqual(['a']);
  });
});

describe('the open chat a reconnect reloads', () => {
  it('is not reloaded when another chat opened while the host copy was on its way', async () => {
    activeChatId.set('c');
    const answer = host({ list_chats: { chats: [chat('a')] }, full_sync: { changes_only: true } }, ['full_sync']);
    const done = catchUpAfterReconnect();
    await vi.waitFor(() => expect(asked('full_sync')).toHaveLength(1));
    activeChatId.set('d');
    answer('full_sync');
    await done;
    expect(asked('list_messages')).toEqual([]);
  });

  it('starts at the newest page when the page reaches nothing held before the link came back, though an event of the new link did', async () => {
    activeChatId.set('c');
    mergeLoadedMessages('c', [], [message('old1', 1), message('old2', 2)]);
    const page = Array.from({ length: 50 }, (_, i) => message(`new${i}`, 100 + i));
    const answer = host({ list_chats: { chats: [chat('a')] }, full_sync: { changes_only: true }, list_messages: { messages: page } }, ['full_sync']);
    const done = catchUpAfterReconnect();
    await vi.waitFor(() => expect(asked('full_sync')).toHaveLength(1));
    // The newest message comes through the socket before the page does.
    appendMessage(page[49]!);
    answer('full_sync');
    await done;
    expect(messageIds('c')).toEqual(page.map((m) => m.id));
  });
});

describe('a reconnect', () => {
  it('is over only once the chat list is in', async () => {
    vi.useFakeTimers();
    const answer = host({ list_chats: { chats: [chat('a'), chat('b')] }, full_sync: { changes_only: true } }, ['list_chats']);
    let over = false;
    const done = catchUpAfterReconnect().then(() => (over = true));
    await vi.runAllTimersAsync();
    expect(asked('full_sync')).toHaveLength(1);
    expect(over).toBe(false);
    answer('list_chats');
    await done;
    expect(chatIds()).toEqual(['a', 'b']);
  });
});

describe('a reconnect step that fails', () => {
  it.each<BridgeCommandName>(['list_chats', 'full_sync', 'list_messages'])('%s failing leaves the other steps and is no failure of the catch-up', async (failing) => {
    activeChatId.set('c');
    const answers: Partial<Record<BridgeCommandName, unknown>> = {
      list_chats: { chats: [chat('a'), chat('b')] },
      full_sync: { changes_only: true },
      list_messages: { messages: [message('m1', 1)] },
    };
    bridge = installFakeBridge((cmd) => (cmd === failing ? Promise.reject({ kind: 'http', status: 500, message: 'boom' }) : (answers[cmd] ?? null)));
    await expect(catchUpAfterReconnect()).resolves.toBeUndefined();
    for (const cmd of ['list_chats', 'full_sync', 'list_messages'] as const) expect(asked(cmd)).toHaveLength(1);
    if (failing !== 'list_chats') expect(chatIds()).toEqual(['a', 'b']);
    if (failing !== 'list_messages') expect(messageIds('c')).toEqual(['m1']);
  });
});
