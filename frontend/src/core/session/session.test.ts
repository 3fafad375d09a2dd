// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chats, hydrateChats } from '../chats/chats';
import { devLogEntries } from '../platform/devLog';
import { draftsByChat } from '../messages/drafts';
import { mergeSyncMessages, messagesByChat, resetMessages } from '../messages/messages';
import { currentUser, route, resetRoute, setCurrentUser, switchTab } from './routes';
import { registeredResets, runResets } from './resets';
import { linkShown } from '../realtime/connectivity';
import { onRealtimeStatus } from '../realtime/realtimeLifecycle';
import { startLocalSnapshotRequest } from './earlySnapshot';
import { readSnapshot } from './snapshot';
import { afterAuth, applySnapshot, clearLocalSession, endSession, LIST_HEAD_START_MS, tryRestoreSession } from './session';
import { installFakeBridge } from '../../../testing/fakeBridge';

const ALICE = { id: 'alice', username: 'alice' };
const BOB = { id: 'bob', username: 'bob' };
const summary = (id: string, owner: string) => ({
  chat: { id, type: 'group', updated_at: '2026-01-01T00:00:00Z' },
  last_message: { id: `${id}-m`, chat_id: id, sender_id: owner, text: 'hi', created_at: '2026-01-01T00:00:00Z' },
});
const network = { kind: 'network', message: 'error sending request' };

type Handler = (cmd: string, args: Record<string, unknown>) => unknown;
let bridge: ReturnType<typeof installFakeBridge>;
let handler: Handler;
// The link comes up as soon as the page asks for it, as the host reports it.
const install = (h: Handler) => {
  handler = (cmd, args) => {
    if (cmd === 'connect_realtime') queueMicrotask(() => bridge.emit('ws_status', 'connected'));
    return h(cmd, args);
  };
};
const commands = () => bridge.commands().map((c) => c.cmd);
const logText = () => get(devLogEntries).map((e) => e.message).join('\n');

beforeEach(() => {
  localStorage.clear();
  setCurrentUser(null);
  hydrateChats([]);
  resetMessages();
  resetRoute({ name: 'register' });
  bridge = installFakeBridge((cmd, args) => handler(cmd, args));
});
afterEach(async () => {
  await runResets('sign-out', () => undefined);
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('restore', () => {
  it('offline with a local snapshot: the cached chat list shows and the session runs from the cache', async () => {
    install((cmd) => {
      if (cmd === 'is_authenticated') return true;
      if (cmd === 'api_base') return 'http://127.0.0.1:1';
      if (cmd === 'get_local_snapshot' || cmd === 'full_sync') return { profile: ALICE, chats: [summary('c1', 'alice')], offline: true };
      if (cmd === 'list_outbox') return [];
      if (cmd === 'flush_outbox') return { sent: [], failed: 0 };
      if (cmd === 'get_local_messages') return { messages: [] };
      if (cmd === 'list_messages') throw network;
      return null;
    });
    expect(await tryRestoreSession()).toBe(true);
    expect(get(currentUser)?.id).toBe('alice');
    expect(get(chats).map((s) => s.chat.id)).toEqual(['c1']);
    expect(logText()).toContain('sync completed (offline cache)');
  });

  it.each([
    ['nothing cached: the list goes first, once', null, ['list_chats', 'connect_realtime', 'full_sync']],
    [
      'a cached list: the sync, then the list its answer lacks',
      { profile: ALICE, chats: [summary('c1', 'alice')] },
      ['connect_realtime', 'full_sync', 'list_chats'],
    ],
  ])('bootstraps in order, %s, the link up before the sync; then outbox and the device', async (_n, snapshot, first) => {
    install((cmd) => {
      if (cmd === 'is_authenticated') return true;
      if (cmd === 'get_local_snapshot') return snapshot;
      if (cmd === 'full_sync') return { profile: ALICE, chats: [] };
      if (cmd === 'list_chats') return { chats: [] };
      if (cmd === 'list_outbox') return [];
      if (cmd === 'flush_outbox') return { sent: [] };
      return null;
    });
    expect(await tryRestoreSession()).toBe(true);
    const order = commands().filter((c) =>
      ['full_sync', 'list_chats', 'list_outbox', 'flush_outbox', 'connect_realtime', 'register_device'].includes(c),
    );
    expect(order).toEqual([...first, 'list_outbox', 'flush_outbox', 'register_device']);
  });

  it('a list that does not answer holds the first sync back for its head start only', async () => {
    vi.useFakeTimers();
    let answerList: (list: unknown) => void = () => {};
    install((cmd) => {
      if (cmd === 'is_authenticated') return true;
      if (cmd === 'list_chats') return new Promise((resolve) => (answerList = resolve));
      if (cmd === 'full_sync') return { profile: ALICE, chats: [summary('c1', 'alice')] };
      if (cmd === 'list_outbox') return [];
      if (cmd === 'flush_outbox') return { sent: [] };
      return null;
    });
    const restored = tryRestoreSession();
    await vi.advanceTimersByTimeAsync(LIST_HEAD_START_MS - 1);
    expect(commands()).not.toContain('full_sync');
    await vi.advanceTimersByTimeAsync(1);
    expect(await restored).toBe(true);
    expect(get(chats).map((s) => s.chat.id)).toEqual(['c1']);
    // The list asked for before the sync changes nothing when it comes at last.
    answerList({ chats: [] });
    await vi.runAllTimersAsync();
    expect(get(chats).map((s) => s.chat.id)).toEqual(['c1']);
    vi.useRealTimers();
  });

  it('an expired session signs out locally and answers false', async () => {
    install((cmd) => {
      if (cmd === 'is_authenticated') return true;
      if (cmd === 'full_sync') throw { kind: 'unauthenticated', status: 401, message: 'unauthorized' };
      return null;
    });
    expect(await tryRestoreSession()).toBe(false);
    expect(get(currentUser)).toBeNull();
    expect(commands()).toContain('clear_session');
  });

  it.each([
    ['the network', network],
    ['a server error', { kind: 'api', status: 503, message: 'unavailable' }],
  ])('%s failing the sync never ends the stored session', async (_n, failure) => {
    install((cmd) => {
      if (cmd === 'is_authenticated') return true;
      if (cmd === 'full_sync') throw failure;
      return null;
    });
    expect(await tryRestoreSession()).toBe(false);
    expect(commands()).not.toContain('clear_session');
  });

  it.each([
    ['signed in: the restore shows it and asks for none itself', true],
    ['signed out: the restore leaves it, so a later one shows a fresh one', false],
  ])('the first script asks for the snapshot; %s', async (_n, signedIn) => {
    let snapshots = 0;
    let authenticated = signedIn;
    install((cmd) => {
      if (cmd === 'is_authenticated') return authenticated;
      if (cmd === 'get_local_snapshot') return { profile: ALICE, chats: [summary(`c${++snapshots}`, 'alice')], offline: true };
      if (cmd === 'full_sync') throw network;
      return null;
    });
    const asked = () => commands().filter((c) => c === 'get_local_snapshot').length;
    startLocalSnapshotRequest();
    expect(await tryRestoreSession()).toBe(signedIn);
    expect(asked()).toBe(1);
    if (signedIn) expect(get(chats).map((s) => s.chat.id)).toEqual(['c1']);
    authenticated = true;
    expect(await tryRestoreSession()).toBe(true);
    expect(asked()).toBe(2);
    expect(get(chats).map((s) => s.chat.id)).toEqual(['c2']);
  });

  describe('a server that fails the start', () => {
    const failing = { kind: 'http', status: 503, message: 'session refresh failed: HTTP 503' };
    let answer: 'down' | 'up' | 'refused';
    const syncs = () => commands().filter((c) => c === 'full_sync').length;
    beforeEach(() => {
      vi.useFakeTimers();
      vi.spyOn(Math, 'random').mockReturnValue(0.5);
      answer = 'down';
      install((cmd) => {
        if (cmd === 'is_authenticated') return true;
        if (cmd === 'get_local_snapshot') return { profile: ALICE, offline: true };
        if (cmd === 'full_sync' || cmd === 'list_chats') {
          if (answer === 'down') throw failing;
          if (answer === 'refused') throw { kind: 'unauthenticated', status: 401, message: 'session refresh failed' };
          return cmd === 'full_sync' ? { profile: ALICE, chats: [summary('c1', 'alice')] } : { chats: [summary('c1', 'alice')] };
        }
        if (cmd === 'list_outbox') return [];
        if (cmd === 'flush_outbox') return { sent: [] };
        return null;
      });
    });

    it('keeps the session, shows the link connecting, and fills the list by itself once the server answers', async () => {
      expect(await tryRestoreSession()).toBe(true);
      expect(get(currentUser)?.id).toBe('alice');
      expect(get(linkShown)).toBe('offline');
      expect(syncs()).toBe(1);
      await vi.advanceTimersByTimeAsync(2_000);
      expect(syncs()).toBe(2);
      expect(get(linkShown)).toBe('offline');
      answer = 'up';
      await vi.advanceTimersByTimeAsync(3_999);
      expect(syncs()).toBe(2);
      await vi.advanceTimersByTimeAsync(1);
      expect(syncs()).toBe(3);
      expect(get(chats).map((s) => s.chat.id)).toEqual(['c1']);
      expect(commands()).toContain('connect_realtime');
      expect(get(linkShown)).toBe('online');
      await vi.advanceTimersByTimeAsync(120_000);
      expect(syncs()).toBe(3);
      expect(commands()).not.toContain('clear_session');
    });

    it('a later refusal of the session signs out', async () => {
      expect(await tryRestoreSession()).toBe(true);
      answer = 'refused';
      await vi.advanceTimersByTimeAsync(2_000);
      expect(commands()).toContain('clear_session');
      expect(get(currentUser)).toBeNull();
      expect(get(route).name).toBe('register');
    });
  });

  it('without tokens answers false after two host calls', async () => {
    install((cmd) => (cmd === 'is_authenticated' ? false : null));
    expect(await tryRestoreSession()).toBe(false);
    expect(commands()).toEqual(['api_base', 'is_authenticated']);
  });
});

describe('a sync from a cursor', () => {
  it('merges the chats and messages it names as changed: the other chats stay, an unloaded one stays unloaded', () => {
    hydrateChats([summary('c1', 'alice'), summary('c2', 'alice')]);
    mergeSyncMessages([summary('c1', 'alice').last_message]);
    const later = { id: 'c2-n', chat_id: 'c2', sender_id: 'bob', text: 'новое', created_at: '2026-01-02T00:00:00Z' };
    const missed = { id: 'c1-n', chat_id: 'c1', sender_id: 'bob', text: 'пропущено', created_at: '2026-01-02T00:00:00Z' };
    applySnapshot({ chats: [{ ...summary('c2', 'alice'), last_message: later, unread_count: 1 }], messages: [missed, later], changesOnly: true });
    expect(get(chats).map((s) => [s.chat.id, s.last_message?.id, s.unread_count])).toEqual([
      ['c2', 'c2-n', 1],
      ['c1', 'c1-n', undefined],
    ]);
    expect(get(messagesByChat).c1?.map((m) => m.id)).toEqual(['c1-m', 'c1-n']);
    expect(get(messagesByChat).c2).toBeUndefined();
  });
});

describe('a sync from a cursor, over messages the page holds', () => {
  const held = (id: string, extra: object = {}) => ({ id, chat_id: 'c1', sender_id: 'bob', text: id, created_at: `2026-01-01T00:00:0${id.at(-1)}Z`, ...extra });
  const thumbs = [{ emoji: '👍', count: 1, mine: false }];
  const hold = () => {
    install(() => null);
    hydrateChats([summary('c1', 'alice')]);
    mergeSyncMessages([held('m1', { reactions: thumbs }), held('m2'), held('m3', { reactions: thumbs })]);
  };
  const shown = () => get(messagesByChat).c1?.map((m) => [m.id, m.text, m.reactions]);

  it('shows the edits and drops the deletions since the cursor, also from the host cache', () => {
    hold();
    applySnapshot(readSnapshot({
      changes_only: true,
      messages: [held('m1', { text: 'исправлено', reactions: thumbs })],
      deleted_messages: [{ id: 'm2', chat_id: 'c1' }, { id: 'elsewhere', chat_id: 'c9' }, { chat_id: 'c1' }],
    }));
    expect(shown()).toEqual([['m1', 'исправлено', thumbs], ['m3', 'm3', thumbs]]);
    expect(bridge.commands().filter((c) => c.cmd === 'forget_local_message').map((c) => c.args)).toEqual([
      { chatId: 'c1', id: 'm2' },
      { chatId: 'c9', id: 'elsewhere' },
    ]);
    // A deleted message never comes back with a later copy.
    mergeSyncMessages([held('m2')]);
    expect(shown()?.map(([id]) => id)).toEqual(['m1', 'm3']);
  });

});

describe('sign-in and sign-out', () => {
  it('sign-out runs the resets in phase order: notifications, realtime, host, then the stores', () => {
    expect(registeredResets('sign-out')).toEqual([
      'push registration',
      'push listeners',
      'realtime lifecycle',
      'realtime subscription',
      'host session',
      ...registeredResets('sign-out').slice(5),
    ]);
    expect([...registeredResets('sign-out').slice(5)].sort()).toEqual(
      ['blocks', 'chat warm-up', 'current user', 'drafts', 'outbox retries', 'session start retries', 'settings sync', 'typing'].sort(),
    );
    expect([...registeredResets('account-change')].sort()).toEqual(['chats', 'messages']);
  });

  it('a failing reset is logged and the rest still run', async () => {
    setCurrentUser(ALICE);
    install((cmd) => {
      if (cmd === 'clear_session') throw new Error('disk full');
      return null;
    });
    await clearLocalSession();
    expect(get(currentUser)).toBeNull();
    expect(logText()).toContain('reset host session');
  });

  it('another account signing in never sees the previous account\'s chats or messages, even offline', async () => {
    install((cmd) => {
      if (cmd === 'full_sync') return { profile: ALICE, chats: [summary('alice-chat', 'alice')], messages: [summary('alice-chat', 'alice').last_message] };
      return cmd === 'list_outbox' ? [] : cmd === 'flush_outbox' ? { sent: [] } : null;
    });
    await afterAuth(ALICE);
    expect(get(chats)).toHaveLength(1);
    expect(Object.keys(get(messagesByChat))).toEqual(['alice-chat']);
    await endSession();
    install((cmd) => {
      if (cmd === 'full_sync' || cmd === 'list_chats') throw network;
      return null;
    });
    await afterAuth(BOB);
    expect(get(currentUser)?.id).toBe('bob');
    expect(get(chats)).toEqual([]);
    expect(get(messagesByChat)).toEqual({});
    expect(get(route).name).toBe('chats');
  });

  it('a screen opened while the first sync runs stays open when it ends', async () => {
    let finishSync: (value: unknown) => void = () => {};
    install((cmd) => {
      if (cmd === 'full_sync') return new Promise((resolve) => (finishSync = resolve));
      return cmd === 'list_outbox' ? [] : cmd === 'flush_outbox' ? { sent: [] } : null;
    });
    const signingIn = afterAuth(ALICE);
    await vi.waitFor(() => expect(commands()).toContain('full_sync'));
    expect(get(route).name).toBe('chats');
    switchTab('settings');
    finishSync({ profile: ALICE, chats: [], messages: [] });
    await signingIn;
    expect(get(route).name).toBe('settings');
  });

  it('a server error after sign-in clears the local session and reaches the screen', async () => {
    const failure = { kind: 'api', status: 500, message: 'boom' };
    install((cmd) => {
      if (cmd === 'full_sync') throw failure;
      return null;
    });
    await expect(afterAuth(ALICE)).rejects.toBe(failure);
    expect(get(currentUser)).toBeNull();
    expect(get(route).name).toBe('register');
  });

  it('sign-out with the server unreachable still tears everything down', async () => {
    setCurrentUser(ALICE);
    install((cmd) => {
      if (cmd === 'logout') throw network;
      return null;
    });
    await endSession();
    expect(get(currentUser)).toBeNull();
    expect(get(draftsByChat)).toEqual({});
    expect(commands()).toEqual(expect.arrayContaining(['logout', 'clear_session']));
    expect(get(route).name).toBe('register');
  });

  it('a sign-out whose session file stays on disk signs out and says so; an unreachable server says nothing', async () => {
    const { toasts } = await import('../platform/toasts');
    const stays = { kind: 'other', message: 'Не удалось удалить файл сессии' };
    for (const [failure, shown] of [
      [network, []],
      [stays, [stays.message]],
    ] as const) {
      setCurrentUser(ALICE);
      install((cmd) => {
        if (cmd === 'logout') throw failure;
        return null;
      });
      const before = get(toasts).length;
      await endSession();
      expect(get(currentUser)).toBeNull();
      expect(get(route).name).toBe('register');
      expect(get(toasts).slice(before).map((t) => t.message)).toEqual(shown);
    }
  });
});

describe('the server refusing the session', () => {
  const refused = { kind: 'unauthenticated', message: 'not authenticated', status: 401, code: 'unauthorized' };

  it('ends a signed-in session once and shows the sign-in screen with the note; signed out, nothing happens', async () => {
    install((cmd) => {
      if (cmd === 'list_chats') throw refused;
      return null;
    });
    const { invokeCommand } = await import('../api/invokeCommand');
    const { toasts } = await import('../platform/toasts');
    setCurrentUser(ALICE);
    resetRoute({ name: 'chats' });
    await Promise.allSettled([invokeCommand('list_chats'), invokeCommand('list_chats')]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(get(currentUser)).toBeNull();
    expect(get(route).name).toBe('register');
    expect(commands().filter((c) => c === 'clear_session')).toHaveLength(1);
    expect(get(toasts).filter((t) => t.key === 'session-ended')).toHaveLength(1);

    await Promise.allSettled([invokeCommand('list_chats')]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(commands().filter((c) => c === 'clear_session')).toHaveLength(1);
  });

  it('the realtime link refused as unauthenticated ends the session the same way', async () => {
    install(() => null);
    const { toasts } = await import('../platform/toasts');
    setCurrentUser(ALICE);
    resetRoute({ name: 'chats' });
    onRealtimeStatus('unauthenticated');
    await vi.waitFor(() => expect(get(route).name).toBe('register'));
    expect(get(currentUser)).toBeNull();
    expect(commands().filter((c) => c === 'clear_session')).toHaveLength(1);
    expect(get(toasts).filter((t) => t.key === 'session-ended')).toHaveLength(1);
  });
});
