// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { connectivity, refreshConnectivity, setRealtimeStatus, setServerReachable, syncBegin, syncEnd, syncRunning, whenLinkUp } from './connectivity';
import {
  applyRemoteDraft,
  applySyncDrafts,
  clearDraft,
  draftsByChat,
  keepDraftsOnDevice,
  resetDrafts,
  saveDraftNow,
  setDraftDebounced,
} from '../messages/drafts';
import { resetChats, upsertChat } from '../chats/chats';
import { notePresenceFromMessage, presenceByUser, setPresence, setPresences } from './presence';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { activeTypers, createTypingSweep, setTyping, typingByChat, typingEntryOf } from '../messages/typing';

let bridge: ReturnType<typeof installFakeBridge>;
const saves = () => bridge.commands().filter((c) => c.cmd === 'save_draft').map((c) => [c.args.chatId, c.args.text]);
const setOnline = (online: boolean) => Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online });

beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge(() => null);
  resetDrafts();
  setOnline(true);
  setServerReachable(true);
});
afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

describe('connectivity', () => {
  it('a hanging sync shows "syncing" until the 45 s watchdog; its late end keeps the counter at 0', () => {
    syncBegin();
    expect(get(connectivity)).toBe('syncing');
    vi.advanceTimersByTime(44_999);
    expect(get(connectivity)).toBe('syncing');
    vi.advanceTimersByTime(1);
    expect(get(connectivity)).toBe('online');
    syncEnd();
    expect(syncRunning()).toBe(false);
  });

  it('offline wins over syncing, and syncing comes back when the network does', () => {
    syncBegin();
    setOnline(false);
    refreshConnectivity();
    expect(get(connectivity)).toBe('offline');
    setOnline(true);
    refreshConnectivity();
    expect(get(connectivity)).toBe('syncing');
    syncEnd();
    expect(get(connectivity)).toBe('online');
  });

  it('a new try of a start waiting for a failed server still shows the link connecting, until the server answers', () => {
    setServerReachable(false);
    syncBegin();
    expect(get(connectivity)).toBe('offline');
    setServerReachable(true);
    expect(get(connectivity)).toBe('syncing');
    syncEnd();
    expect(get(connectivity)).toBe('online');
  });

  it.each([
    ['up already', 'connected', [], 0],
    ['a stale failure, then up', 'disconnected', ['connected'], 0],
    ['a stale failure, then a new one', 'disconnected', ['disconnected'], 0],
    ['nothing heard', 'disconnected', [], 5_000],
  ] as const)('waiting for the link before a sync: %s', async (_name, before, after, waited) => {
    setRealtimeStatus(before);
    let done = false;
    const waiting = whenLinkUp(5_000).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    for (const status of after) setRealtimeStatus(status);
    await vi.advanceTimersByTimeAsync(Math.max(0, waited - 1));
    if (waited > 0) expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await waiting;
    expect(done).toBe(true);
    setRealtimeStatus('idle');
  });
});

describe('typing', () => {
  it('voice lasts 8 s, an unknown kind 5 s; the sweep tidies the store', () => {
    const sweep = createTypingSweep();
    sweep.start();
    setTyping('c', 'a', true, 'voice');
    setTyping('c', 'b', true, 'dancing');
    vi.advanceTimersByTime(5000);
    const now = Date.now();
    expect(typingEntryOf(get(typingByChat), 'c', 'b', now)).toBeNull();
    expect(activeTypers(get(typingByChat), 'c', null, now).map((t) => t.userId)).toEqual(['a']);
    vi.advanceTimersByTime(3000);
    expect(get(typingByChat)).toEqual({});
    sweep.stop();
  });
});

describe('presence', () => {
  it('keeps the later last-seen time; a message from a user hiding it does not mark them online', () => {
    setPresence('u', false, '2026-03-01T00:00:00Z');
    setPresence('u', true, '2026-01-01T00:00:00Z');
    expect(get(presenceByUser).u).toEqual({ is_online: true, last_seen_at: '2026-03-01T00:00:00Z', last_seen_hidden: false });
    setPresence('h', false, undefined, true);
    notePresenceFromMessage('h', '2026-04-01T00:00:00Z');
    expect(get(presenceByUser).h.is_online).toBe(false);
  });

  it('takes many users in one change, keeping the later last-seen time within the batch too', () => {
    const changes: unknown[] = [];
    const stop = presenceByUser.subscribe((map) => changes.push(map));
    setPresences([
      { userId: 'b1', online: false, lastSeenAt: '2026-03-01T00:00:00Z' },
      { userId: 'b2', online: true },
      { userId: 'b1', online: false, lastSeenAt: '2026-01-01T00:00:00Z' },
    ]);
    stop();
    expect(changes).toHaveLength(2);
    expect(get(presenceByUser).b1.last_seen_at).toBe('2026-03-01T00:00:00Z');
    expect(get(presenceByUser).b2.is_online).toBe(true);
  });
});

describe('drafts', () => {
  it('saves after 400 ms; the same text typed elsewhere moves the draft there', async () => {
    setDraftDebounced('A', 'Привет, как дела?');
    vi.advanceTimersByTime(400);
    await vi.runAllTimersAsync();
    setDraftDebounced('B', '  привет,   КАК дела? ');
    expect(get(draftsByChat)).toEqual({ B: '  привет,   КАК дела? ' });
    vi.advanceTimersByTime(400);
    await vi.runAllTimersAsync();
    expect(saves()).toEqual([
      ['A', 'Привет, как дела?'],
      ['A', ''],
      ['B', 'привет,   КАК дела?'],
    ]);
  });

  it('seven normalised characters clear nothing; a remote draft for a busy chat is ignored', () => {
    setDraftDebounced('A', 'коротко');
    setDraftDebounced('B', 'коротко');
    expect(Object.keys(get(draftsByChat))).toEqual(['A', 'B']);
    applyRemoteDraft({ chat_id: 'A', text: 'с сервера' });
    expect(get(draftsByChat).A).toBe('коротко');
  });

  it('a secret chat keeps what is typed, saved at once or restored after a failed send in memory only', async () => {
    keepDraftsOnDevice('S');
    upsertChat({ chat: { id: 'K', type: 'secret' } });
    setDraftDebounced('S', 'тайный текст');
    saveDraftNow('S', 'тайный текст, ещё');
    setDraftDebounced('K', 'известный секретный чат');
    await vi.runAllTimersAsync();
    expect(get(draftsByChat)).toEqual({ S: 'тайный текст, ещё', K: 'известный секретный чат' });
    clearDraft('S');
    setDraftDebounced('S', 'возвращён после ошибки');
    await vi.runAllTimersAsync();
    expect(get(draftsByChat).S).toBe('возвращён после ошибки');
    expect(saves().filter(([, text]) => text !== '')).toEqual([]);
    resetChats();
  });

  it('a secret chat opened for the first time drops a stored plain-text draft here and on the server', async () => {
    applySyncDrafts([
      { chat_id: 'S', text: 'утёкший текст' },
      { chat_id: 'A', text: 'обычный' },
    ]);
    expect(keepDraftsOnDevice('S')).toBe(true);
    expect(keepDraftsOnDevice('S')).toBe(false);
    expect(get(draftsByChat)).toEqual({ A: 'обычный' });
    applyRemoteDraft({ chat_id: 'S', text: 'ещё одна копия' });
    applySyncDrafts([{ chat_id: 'S', text: 'и из синхронизации' }]);
    await vi.runAllTimersAsync();
    expect(get(draftsByChat)).toEqual({ A: 'обычный' });
    expect(saves()).toEqual([
      ['S', ''],
      ['S', ''],
      ['S', ''],
    ]);
    expect(keepDraftsOnDevice('T')).toBe(false);
  });

  it('a sync with one text in two chats keeps the newer and clears the older on the server', async () => {
    applySyncDrafts([
      { chat_id: 'A', text: 'одинаковый текст', updated_at: '2026-01-01T00:00:00Z' },
      { chat_id: 'B', text: 'одинаковый текст', updated_at: '2026-02-01T00:00:00Z' },
      { chat_id: 'C', text: '   ' },
    ]);
    expect(get(draftsByChat)).toEqual({ B: 'одинаковый текст' });
    await vi.runAllTimersAsync();
    expect(saves()).toEqual([['A', '']]);
  });
});

describe('connectivity monitor', () => {
  it('a "connected" status reloads the chats and flushes; the online event flushes, then resyncs with the link up first', async () => {
    const { installConnectivityListeners } = await import('./connectivityMonitor');
    const { setRealtimeStatus } = await import('./connectivity');
    const remove = installConnectivityListeners();
    setRealtimeStatus('connected');
    await vi.runAllTimersAsync();
    expect(bridge.commands().map((c) => c.cmd)).toEqual(['list_chats', 'flush_outbox']);
    window.dispatchEvent(new Event('online'));
    await vi.runAllTimersAsync();
    expect(bridge.commands().map((c) => c.cmd).slice(2, 5)).toEqual(['flush_outbox', 'connect_realtime', 'full_sync']);
    remove();
  });

  it('a first connect reloads the list; back after a drop it catches up: the list, the host copy from its cursor, the open chat', async () => {
    const { installConnectivityListeners } = await import('./connectivityMonitor');
    const { activeChatId } = await import('../chats/activeChat');
    const { runResetsNow } = await import('../session/resets');
    const remove = installConnectivityListeners();
    activeChatId.set('open');
    const heard = async (...statuses: Array<'connected' | 'disconnected'>) => {
      bridge.calls.length = 0;
      for (const status of statuses) setRealtimeStatus(status);
      await vi.runAllTimersAsync();
      return bridge.commands().map((c) => (c.cmd === 'list_messages' ? `list_messages ${String(c.args.chatId)}` : c.cmd));
    };
    // The previous session's link went down; this one's first connect follows its own sync.
    setRealtimeStatus('disconnected');
    runResetsNow('sign-out', () => undefined);
    expect(await heard('connected')).toEqual(['list_chats', 'flush_outbox']);
    expect((await heard('disconnected', 'connected')).sort()).toEqual(['flush_outbox', 'full_sync', 'get_local_messages', 'list_chats', 'list_messages open']);
    activeChatId.set(null);
    remove();
  });
});
