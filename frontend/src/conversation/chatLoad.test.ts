// Opening a chat: what is asked in which order, answers of a chat no longer shown dropped, a ban, failures and
// the older pages.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatSummary } from '../core/model';
import { ChatLoad, type ChatLoadDeps } from './chatLoad.svelte';

/** A failed request with the code the deps branch on. */
class Failure extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

const group = (id: string, title = 'Группа'): ChatSummary => ({ chat: { id, type: 'group', title }, members: [{ user_id: 'me', role: 'owner' }] }) as ChatSummary;

/** Deps answering at once, logging each request; `over` replaces any of them. */
function fakeDeps(over: Partial<ChatLoadDeps> = {}) {
  const log: string[] = [];
  let current = 'g1';
  const deps: ChatLoadDeps = {
    chatId: () => current,
    currentUserId: () => 'me',
    storedCount: () => 0,
    shownCount: () => 2,
    oldestShownAt: () => '2026-01-01T00:00:00Z',
    findChat: () => undefined,
    getChat: async (id) => (log.push(`get ${id}`), group(id)),
    probeChat: async (id) => log.push(`probe ${id}`),
    listRoles: async (id) => (log.push(`roles ${id}`), [{ id: 'r1', name: 'Автор' }]),
    listPins: async (id) => (log.push(`pins ${id}`), []),
    setPins: (id) => log.push(`set pins ${id}`),
    upsertChat: () => undefined,
    applyCallPresence: () => undefined,
    loadMessages: async (id) => void log.push(`messages ${id}`),
    loadOlderMessages: async (id, before) => (log.push(`older ${id} ${before}`), 0),
    scroll: {
      startSettling: () => undefined,
      stopSettling: () => undefined,
      settle: async () => true,
      toBottom: async () => undefined,
      checkEdges: async () => undefined,
    },
    afterTick: async () => undefined,
    markRead: () => log.push('read'),
    isBannedError: (e) => e instanceof Failure && e.code === 'banned',
    isNetworkError: (e) => e instanceof Failure && e.code === 'network',
    isRefusedError: (e) => e instanceof Failure && (e.code === 'forbidden' || e.code === 'not_found'),
    bannedToast: (type) => log.push(`banned ${type}`),
    reportError: (e) => log.push(`error ${(e as Error).message}`),
    ...over,
  };
  return { deps, log, show: (id: string) => (current = id) };
}

describe('opening a chat', () => {
  it('asks for the messages, the chat, its roles and pins in that order, then marks what shows read', async () => {
    const { deps, log } = fakeDeps();
    const load = new ChatLoad(deps);
    load.open('g1');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    expect(log).toEqual(['messages g1', 'get g1', 'roles g1', 'pins g1', 'set pins g1', 'read']);
    expect(load.summary?.chat.title).toBe('Группа');
    expect(load.roles.map((r) => r.id)).toEqual(['r1']);
    expect(load.initialLoading).toBe(false);
    expect(load.knownCount).toBe(2);
  });

  it('drops the answers of a chat left before they came', async () => {
    let answerFirst!: () => void;
    const { deps, log, show } = fakeDeps({
      getChat: async (id) => {
        if (id === 'g1') await new Promise<void>((r) => (answerFirst = r));
        return group(id, `Чат ${id}`);
      },
    });
    const load = new ChatLoad(deps);
    load.open('g1');
    show('g2');
    load.open('g2');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    answerFirst();
    await vi.waitFor(() => expect(log.filter((l) => l === 'read')).toHaveLength(1));
    expect(load.summary?.chat.title).toBe('Чат g2');
    expect(log).not.toContain('roles g1');
  });

  it('shows a ban at once and still finishes loading', async () => {
    const { deps, log } = fakeDeps({
      findChat: () => ({ chat: { id: 'g1', type: 'channel' } }) as ChatSummary,
      getChat: async () => Promise.reject(new Failure('banned', 'запрещено')),
    });
    const load = new ChatLoad(deps);
    load.open('g1');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    expect(load.isBanned).toBe(true);
    expect(log).toContain('banned channel');
    expect(log).not.toContain('roles g1');
  });

  it.each([
    { name: 'reports a failed first page and stops waiting for it', code: 'server', reported: true },
    { name: 'keeps a network failure quiet: the cached list stays', code: 'network', reported: false },
  ])('$name', async ({ code, reported }) => {
    const { deps, log } = fakeDeps({ loadMessages: async () => Promise.reject(new Failure(code, 'сбой')) });
    const load = new ChatLoad(deps);
    load.open('g1');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    expect(log.includes('error сбой')).toBe(reported);
    expect(log).not.toContain('read');
  });

  it('does not wait for the first page of a chat already in the store', async () => {
    const { deps, log } = fakeDeps({ storedCount: () => 5, loadMessages: () => new Promise(() => undefined) });
    const load = new ChatLoad(deps);
    load.open('g1');
    expect(load.initialLoaded).toBe(true);
    expect(load.knownCount).toBe(5);
    await vi.waitFor(() => expect(log.at(-1)).toBe('read'));
  });
});

describe('older pages', () => {
  it('asks before the oldest shown message and stops once the server has no more', async () => {
    const { deps, log } = fakeDeps();
    const load = new ChatLoad(deps);
    load.open('g1');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    expect(load.mayLoadOlder).toBe(true);
    await load.loadOlder();
    expect(log).toContain('older g1 2026-01-01T00:00:00Z');
    expect(load.noMoreOlder).toBe(true);
    expect(load.mayLoadOlder).toBe(false);
  });

  it('asks again once the list starts later: a catch-up past a gap took the older part away', async () => {
    let oldest = '2026-01-01T00:00:00Z';
    const { deps } = fakeDeps({ oldestShownAt: () => oldest });
    const load = new ChatLoad(deps);
    load.open('g1');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    await load.loadOlder();
    expect(load.mayLoadOlder).toBe(false);
    oldest = '2026-03-01T00:00:00Z';
    expect(load.mayLoadOlder).toBe(true);
  });
});

describe('older pages while the server fails', () => {
  afterEach(() => vi.useRealTimers());

  /** A chat held at the top of its list, as the list does it: it asks again after each page and when told to look.
   * `answer` decides each older page; the times of the asks are kept. */
  async function heldAtTop(answer: () => number | Failure) {
    vi.useFakeTimers();
    const asked: number[] = [];
    const errors: string[] = [];
    let oldest = 1000;
    let load!: ChatLoad;
    const checkEdges = async (): Promise<void> => {
      if (!load.mayLoadOlder) return;
      await load.loadOlder();
      void checkEdges();
    };
    const { deps, show } = fakeDeps({
      oldestShownAt: () => String(oldest),
      loadOlderMessages: async () => {
        asked.push(Date.now());
        const n = answer();
        if (n instanceof Failure) throw n;
        oldest -= n;
        return n;
      },
      scroll: { ...fakeDeps().deps.scroll, checkEdges },
      olderTimers: { random: () => 0.5 },
      reportError: (e) => errors.push((e as Error).message),
    });
    load = new ChatLoad(deps);
    load.open('g1');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    const start = Date.now();
    void checkEdges();
    await vi.advanceTimersByTimeAsync(0);
    return { load, asked: () => asked.map((t) => t - start), errors, show, checkEdges };
  }

  it('waits a pause that doubles up to 30 s after each failure, shows no loading meanwhile, and pages on once the server answers', async () => {
    let down = true;
    let left = 3;
    const { load, asked } = await heldAtTop(() => (down ? new Failure('unavailable', 'сервер недоступен') : left-- > 0 ? 50 : 0));
    expect(asked()).toEqual([0]);
    expect(load.loadingOlder).toBe(false);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(asked()).toEqual([0, 1_000, 3_000, 7_000, 15_000, 31_000, 61_000]);
    expect(load.loadingOlder).toBe(false);
    down = false;
    await vi.advanceTimersByTimeAsync(30_000);
    // Three pages of history, then the empty one that says the start is shown; nothing more after it.
    expect(asked().slice(7)).toEqual([91_000, 91_000, 91_000, 91_000]);
    expect(load.noMoreOlder).toBe(true);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(asked()).toHaveLength(11);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('starts again from the shortest pause once a page came through', async () => {
    const answers: (number | Failure)[] = [new Failure('unavailable', 'нет'), new Failure('unavailable', 'нет'), 50];
    const { asked, load, checkEdges } = await heldAtTop(() => answers.shift() ?? new Failure('unavailable', 'нет'));
    await vi.advanceTimersByTimeAsync(3_000);
    // The page at 3 s came; the one right after it failed and waits the first pause again.
    expect(asked()).toEqual([0, 1_000, 3_000, 3_000]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(asked()).toHaveLength(5);
    expect(load.mayLoadOlder).toBe(false);
    void checkEdges();
    expect(asked()).toHaveLength(5);
  });

  it.each([
    { name: 'refused (403)', code: 'forbidden' },
    { name: 'gone for the user (404)', code: 'not_found' },
  ])('stops asking for a chat whose history is $name, until the chat is opened again', async ({ code }) => {
    const { load, asked, errors } = await heldAtTop(() => new Failure(code, 'нет доступа'));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(asked()).toEqual([0]);
    expect(errors).toEqual(['нет доступа']);
    expect(load.mayLoadOlder).toBe(false);
    expect(load.loadingOlder).toBe(false);
    load.open('g1');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    expect(load.mayLoadOlder).toBe(true);
  });

  it("a failure of the chat left behind holds back neither the next chat's pages nor its loading notice", async () => {
    const pending: { resolve: (n: number) => void; reject: (e: Failure) => void }[] = [];
    const { deps, show } = fakeDeps({ loadOlderMessages: () => new Promise((resolve, reject) => pending.push({ resolve, reject })) });
    const load = new ChatLoad(deps);
    load.open('g1');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    const first = load.loadOlder();
    show('g2');
    load.open('g2');
    await vi.waitFor(() => expect(load.initialLoaded).toBe(true));
    const second = load.loadOlder();
    pending[0].reject(new Failure('forbidden', 'нет доступа'));
    await first;
    expect(load.loadingOlder).toBe(true);
    pending[1].resolve(5);
    await second;
    expect(load.loadingOlder).toBe(false);
    expect(load.mayLoadOlder).toBe(true);
  });
});

describe('the chat list copy', () => {
  it('asks once about a chat that left the list, and shows the ban it answers', async () => {
    const { deps, log } = fakeDeps({
      probeChat: async (id) => (log.push(`probe ${id}`), Promise.reject(new Failure('banned', 'запрещено'))),
    });
    const load = new ChatLoad(deps);
    load.follow('g1', group('g1', 'Новое имя'));
    expect(load.summary?.chat.title).toBe('Новое имя');
    load.follow('g1', undefined);
    load.follow('g1', undefined);
    await vi.waitFor(() => expect(load.isBanned).toBe(true));
    expect(log.filter((l) => l.startsWith('probe'))).toEqual(['probe g1']);
  });

  const three = (id: string, extra: Partial<ChatSummary> = {}) =>
    ({ ...group(id), members: [{ user_id: 'owner', role: 'owner' }, { user_id: 'me' }, { user_id: 'u3', user: { id: 'u3' } }], ...extra }) as ChatSummary;
  const ids = (load: ChatLoad) => load.members.map((m) => m.user_id);

  it("takes the members the list's copy brings, as when another member is banned", () => {
    const { deps } = fakeDeps();
    const load = new ChatLoad(deps);
    load.follow('g1', three('g1'));
    load.follow('g1', three('g1', { members: [{ user_id: 'owner', role: 'owner' }, { user_id: 'me' }] }));
    expect(ids(load)).toEqual(['owner', 'me']);
    // A copy without members leaves the known ones.
    load.follow('g1', { chat: { id: 'g1', type: 'group', title: 'Новое имя' } });
    expect(ids(load)).toEqual(['owner', 'me']);
    expect(load.summary?.chat.title).toBe('Новое имя');
  });

  it.each([
    [
      'the chat leaving the list and its check refused',
      (load: ChatLoad) => {
        load.follow('g1', three('g1'));
        load.follow('g1', undefined);
      },
    ],
    ['a list copy marked banned', (load: ChatLoad) => load.follow('g1', three('g1', { is_banned: true }))],
    ['the chat refused as it opens', (load: ChatLoad) => load.open('g1')],
  ])('a ban learnt from %s leaves the user out of the count', async (_name, learn) => {
    const refused = async () => Promise.reject(new Failure('banned', 'запрещено'));
    const { deps } = fakeDeps({ findChat: (id) => three(id), getChat: refused, probeChat: refused });
    const load = new ChatLoad(deps);
    learn(load);
    await vi.waitFor(() => expect(load.isBanned).toBe(true));
    expect(ids(load)).toEqual(['owner', 'u3']);
    expect(load.summary?.members?.map((m) => m.user_id)).toEqual(['owner', 'u3']);
  });
});
