// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../api/invokeCommand', () => ({ invokeCommand: invoke }));

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
  invoke.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete (window as { __KORVALLIN_IPC__?: unknown }).__KORVALLIN_IPC__;
});

describe('hidden lists', () => {
  it('rewrites a broken key as an empty map at start', async () => {
    localStorage.setItem('korvallin.hiddenChats.v1', '{oops');
    const h = await import('./hiddenLists');
    expect(get(h.hiddenChats)).toEqual({});
    expect(localStorage.getItem('korvallin.hiddenChats.v1')).toBe('{}');
  });

  it('brings a hidden chat back only after a later change', async () => {
    vi.useFakeTimers({ now: Date.parse('2026-05-01T12:00:00Z') });
    const h = await import('./hiddenLists');
    h.hideChatLocally('c1');
    const at = (updated_at: string) => [{ chat: { id: 'c1', updated_at } }, { chat: { id: 'c2', updated_at } }];
    expect(h.withoutHiddenChats(at('2026-05-01T11:00:00Z')).map((s) => s.chat.id)).toEqual(['c2']);
    expect(h.withoutHiddenChats(at('2026-05-01T13:00:00Z')).map((s) => s.chat.id)).toEqual(['c1', 'c2']);
    const before = get(h.hiddenChats);
    h.unhideChat('c9');
    expect(get(h.hiddenChats)).toBe(before);
    h.unhideChat('c1');
    expect(JSON.parse(localStorage.getItem('korvallin.hiddenChats.v1') ?? '')).toEqual({});
  });

  it('hides messages for good', async () => {
    const h = await import('./hiddenLists');
    h.hideMessageLocally('m1');
    expect(h.isMessageHidden('m1')).toBe(true);
    expect(h.withoutHiddenMessages([{ id: 'm1' }, { id: 'm2' }])).toEqual([{ id: 'm2' }]);
    vi.resetModules();
    expect((await import('./hiddenLists')).isMessageHidden('m1')).toBe(true);
  });
});

describe('blocks', () => {
  it('changes a block type in place and applies realtime updates', async () => {
    const b = await import('./blocks');
    b.setBlocks([
      { blocked_id: 'u1', block_type: 'standard' },
      { blocked_id: 'u2', block_type: 'standard' },
    ]);
    invoke.mockResolvedValue({ blocked_id: 'u2', block_type: 'shadow' });
    await b.blockPeer('u2', 'shadow');
    expect(invoke).toHaveBeenCalledWith('block_user', { userId: 'u2', blockType: 'shadow' });
    expect(get(b.blocks).map((e) => `${e.blocked_id}:${e.block_type}`)).toEqual(['u1:standard', 'u2:shadow']);
    expect(b.isShadowBlocked('u2')).toBe(true);
    expect(b.canMessagePeer('u1')).toBe(false);
    b.applyBlockUpdate({ blocked_id: 'u3', block_type: 'standard' });
    b.applyBlockUpdate({ blocked_id: 'u1', removed: true });
    expect(get(b.blocks).map((e) => e.blocked_id)).toEqual(['u3', 'u2']);
  });

  it('leaves the list alone when the server refuses', async () => {
    const b = await import('./blocks');
    b.setBlocks([{ blocked_id: 'u1', block_type: 'standard' }]);
    invoke.mockRejectedValue({ kind: 'api', status: 500, message: 'x' });
    await expect(b.unblockPeer('u1')).rejects.toMatchObject({ status: 500 });
    expect(get(b.blocks)).toHaveLength(1);
  });
});

describe('group call presence', () => {
  const group = (call: unknown) => ({ chat: { id: 'g1', type: 'group', title: 'Команда', active_group_call: call } });

  it('caps the count at ten but keeps every id', async () => {
    const g = await import('../calls/groupCallPresence');
    const ids = Array.from({ length: 14 }, (_, i) => `u${i}`);
    g.upsertGroupCallPresence({ chatId: ' g1 ', callId: 'k1', participantIds: ids });
    expect(g.getGroupCallPresence('g1')).toMatchObject({ participantCount: 10, title: 'Групповой звонок' });
    expect(g.getGroupCallPresence('g1')?.participantIds).toHaveLength(14);
  });

  it('reads presence from group summaries only, and clears on a false flag', async () => {
    const g = await import('../calls/groupCallPresence');
    g.applyGroupCallPresenceFromChat({ chat: { id: 'd1', type: 'direct', active_group_call: { call_id: 'k' } } });
    expect(get(g.groupCallPresenceByChat)).toEqual({});
    g.applyGroupCallPresenceFromChat(group({ call_id: 'k1', participant_ids: ['a', '', 'b'], host_user_id: 'a' }));
    expect(g.getGroupCallPresence('g1')).toMatchObject({ callId: 'k1', title: 'Команда', participantCount: 2, fromUserId: 'a' });
    expect(g.isGroupCallLive(g.getGroupCallPresence('g1'))).toBe(true);
    g.applyGroupCallPresenceFromChat(group({ call_id: 'k1', active: 'false' }));
    expect(g.getGroupCallPresence('g1')).toBeUndefined();
  });
});

describe('media addresses', () => {
  it('asks the host once for concurrent requests and serves its local URL', async () => {
    let answer: (v: unknown) => void = () => {};
    const bridge = installFakeBridge((cmd) =>
      cmd === 'media_local_path' ? new Promise((resolve) => (answer = resolve)) : null,
    );
    (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__ = 'https://api.test';
    const m = await import('../platform/mediaCache');
    const a = m.resolveMediaUrl('/uploads/p.png');
    const b = m.resolveMediaUrl('uploads/p.png');
    answer('/data/media_cache/p.png');
    const [x, y] = await Promise.all([a, b]);
    expect(x).toBe(y);
    expect(x).toBe('https://app.korvallin.internal/__media/%2Fdata%2Fmedia_cache%2Fp.png');
    expect(bridge.commands()).toEqual([{ cmd: 'media_local_path', args: { url: 'https://api.test/uploads/p.png' } }]);
    expect(m.cachedMediaUrl('/uploads/p.png')).toBe(x);
    delete (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__;
  });

  it('warms a published list\'s pictures once the page is idle, only the latest list, none after a reset', async () => {
    const bridge = installFakeBridge((cmd) => (cmd === 'media_local_path' ? '/data/media_cache/x.png' : null));
    (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__ = 'https://api.test';
    const c = await import('./chats');
    const withAvatar = (id: string) => ({ chat: { id, type: 'group', avatar_url: `/uploads/${id}.png` } }) as never;
    const asked = () => bridge.commands().filter((x) => x.cmd === 'media_local_path').map((x) => x.args.url);
    const idle = () => new Promise((resolve) => setTimeout(resolve, 0));

    c.hydrateChats([withAvatar('a')]);
    c.hydrateChats([withAvatar('b')]);
    expect(asked()).toEqual([]);
    await idle();
    expect(asked()).toEqual(['https://api.test/uploads/b.png']);

    c.hydrateChats([withAvatar('c')]);
    c.resetChats();
    await idle();
    expect(asked()).toEqual(['https://api.test/uploads/b.png']);
    delete (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__;
  });

  it('fails a web load without Cache Storage and logs it', async () => {
    const m = await import('../platform/mediaCache');
    await expect(m.resolveMediaUrl('https://cdn.test/a.png')).rejects.toThrow('Cache Storage unavailable');
    const log = await import('../platform/devLog');
    expect(get(log.devLogEntries).at(-1)?.message).toContain('media cache load failed');
  });

  it('does not store a 404 and retries on the next request', async () => {
    const stored = new Map<string, Response>();
    vi.stubGlobal('caches', {
      open: async () => ({
        match: async (url: string) => stored.get(url),
        put: async (url: string, r: Response) => void stored.set(url, r),
      }),
      delete: async () => true,
    });
    const fetchMock = vi.fn().mockResolvedValue(new Response('nope', { status: 404 }));
    vi.stubGlobal('fetch', fetchMock);
    const m = await import('../platform/mediaCache');
    await expect(m.resolveMediaUrl('https://cdn.test/a.png')).rejects.toThrow('media fetch failed: 404');
    expect(stored.size).toBe(0);
    fetchMock.mockResolvedValue(new Response('png', { status: 200 }));
    URL.createObjectURL = vi.fn(() => 'blob:https://app/1');
    await expect(m.resolveMediaUrl('https://cdn.test/a.png', 'image/png')).resolves.toBe('blob:https://app/1');
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(stored.has('https://cdn.test/a.png')).toBe(true);
  });
});
