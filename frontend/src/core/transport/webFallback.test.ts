// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WrapperCommandName } from '../api/commands';
import { makeApiError } from '../platform/errors';
import { readWebTokens, writeWebTokens, type WebClient } from './webClient';
import { createWebCommandFallback } from './webFallback';
import { readWebOutbox, writeWebOutbox, type WebOutboxItem } from './webOutbox';

type Req = { method: string; path: string; body: unknown; withAuth: boolean };

function setup(answer: (r: Req) => unknown = () => null, auth: { status: number; json: Record<string, unknown> } = { status: 200, json: {} }) {
  const requests: Req[] = [];
  const client = {
    webRequest: vi.fn(async (method: string, path: string, body?: unknown, withAuth = true) => {
      const r = { method, path, body, withAuth };
      requests.push(r);
      return answer(r);
    }),
    postAuth: vi.fn(async () => auth),
    refreshWebTokens: vi.fn(),
  } as unknown as WebClient;
  const realtime = { webRealtimeConnect: vi.fn(async () => {}), webRealtimeDisconnect: vi.fn(), webRealtimeSend: vi.fn() };
  return { fallback: createWebCommandFallback({ client, realtime }), requests, realtime, client };
}

const item = (local_id: string, over: Partial<WebOutboxItem> = {}): WebOutboxItem => ({
  local_id, chat_id: 'c1', text: local_id, created_at: '2026-01-01T00:00:00Z', status: 'pending', ...over,
});

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe('REST routes', () => {
  it.each<[WrapperCommandName, object, string, string, unknown]>([
    ['delete_contact', {}, 'DELETE', '/contacts/undefined', undefined],
    ['get_chat', { id: 'a/b c' }, 'GET', '/chats/a%2Fb+c', undefined],
    ['list_device_login_alerts', { currentDeviceId: '' }, 'GET', '/devices/login-alerts', undefined],
    ['list_devices', {}, 'GET', '/devices', undefined],
    ['list_messages', { chatId: 'c1', before: null, limit: 50 }, 'GET', '/chats/c1/messages?limit=50', undefined],
    ['search_public_chats', { query: 'new s' }, 'GET', '/chats/public-search?q=new+s', undefined],
    ['update_call_state', { callId: 'k', peerUserId: ' ', micMuted: 'yes', screenSharing: false }, 'POST', '/calls/state', { call_id: 'k', screen_sharing: false }],
    ['fetch_jitsi_token', { callId: 'k', groupChatId: ' g ', moderator: 'true' }, 'POST', '/calls/jitsi/token', { call_id: 'k', group_chat_id: 'g' }],
    ['send_call_signal', { targetUserId: 'u', callId: 'k', signalType: 'offer' }, 'POST', '/calls/signal', { target_user_id: 'u', call_id: 'k', type: 'offer', payload: {} }],
    ['wallet_put_availability', { hasWallet: true, usdtTonAddress: 'x' }, 'PUT', '/wallet/availability', { has_wallet: true, usdt_ton_address: 'x' }],
    ['ban_member', { chatId: 'c', userId: 'u', reason: 'r' }, 'POST', '/chats/c/members/u/ban', { reason: 'r' }],
    ['update_settings', { theme: 'dark', messageColor: '#fff', fontSize: 'small' }, 'PUT', '/settings', { theme: 'dark', message_color: '#fff', font_size: 'small' }],
    ['check_update', {}, 'GET', '/app/update?version=&platform=web', undefined],
  ])('%s %j', async (command, args, method, path, body) => {
    const t = setup();
    await t.fallback(command, args);
    expect(t.requests).toEqual([expect.objectContaining({ method, path, body })]);
  });

  it('answers only the availability flag of name checks, without auth', async () => {
    const t = setup(() => ({ username: 'x', available: true }));
    await expect(t.fallback('check_username', { username: 'x' })).resolves.toBe(true);
    expect(t.requests[0].withAuth).toBe(false);
  });

  it('rejects a command it does not know, and one it knows only to leave to the host', async () => {
    await expect(setup().fallback('teleport' as WrapperCommandName, {})).rejects.toThrow('Web API fallback is not implemented for teleport');
    await expect(setup().fallback('export_dev_log', { content: 'x' })).rejects.toThrow('Web API fallback is not implemented for export_dev_log');
  });
});

describe('session commands', () => {
  it('register stores whatever tokens came, removing a stale pair', async () => {
    writeWebTokens({ access_token: 'A', refresh_token: 'R' });
    const t = setup(() => ({ user: { id: 'u1' } }));
    await expect(t.fallback('register', { username: 'u', clientDeviceId: 'd' })).resolves.toEqual({ id: 'u1' });
    expect(t.requests[0].body).toEqual({ username: 'u', client_device_id: 'd' });
    expect(readWebTokens()).toBeNull();
  });

  it('login asks for the second factor without storing anything', async () => {
    const t = setup(undefined, { status: 403, json: { totp_required: true, login_challenge: 'ch' } });
    await expect(t.fallback('login', { username: 'u' })).resolves.toEqual({ totpRequired: true, loginChallenge: 'ch' });
    expect(readWebTokens()).toBeNull();
  });

  it('login refused with 401 rejects as unauthenticated', async () => {
    const t = setup(undefined, { status: 401, json: { error: { code: 'invalid_credentials', message: 'Неверный пароль' } } });
    await expect(t.fallback('login', {})).rejects.toMatchObject({ kind: 'unauthenticated', code: 'invalid_credentials', message: 'Неверный пароль' });
  });

  it('a new sign-in closes the previous account socket before storing its tokens', async () => {
    const t = setup(undefined, { status: 200, json: { user: { id: 'u2' }, tokens: { access_token: 'A2', refresh_token: 'R2' } } });
    await expect(t.fallback('login', {})).resolves.toEqual({ id: 'u2' });
    expect(t.realtime.webRealtimeDisconnect).toHaveBeenCalledTimes(1);
    expect(readWebTokens()).toEqual({ access_token: 'A2', refresh_token: 'R2' });
  });

  it('logout closes the socket, sends the refresh token and forgets the pair whatever happens', async () => {
    writeWebTokens({ access_token: 'A', refresh_token: 'R' });
    const t = setup(() => {
      throw makeApiError('network', 0, 'offline', 'network');
    });
    await expect(t.fallback('logout')).resolves.toBeNull();
    expect(t.realtime.webRealtimeDisconnect).toHaveBeenCalled();
    expect(t.requests).toEqual([{ method: 'POST', path: '/auth/logout', body: { refresh_token: 'R' }, withAuth: false }]);
    expect(readWebTokens()).toBeNull();
    const again = setup();
    await again.fallback('logout');
    expect(again.requests).toEqual([]);
  });

  it('stores approved QR tokens and answers the whole poll record', async () => {
    const record = { status: 'approved', user: { id: 'u' }, tokens: { access_token: 'A', refresh_token: 'R' } };
    const t = setup(() => record);
    await expect(t.fallback('qr_login_poll', { token: 'q t' })).resolves.toEqual(record);
    expect(t.requests[0].path).toBe('/auth/qr/poll?token=q+t');
    expect(readWebTokens()).toEqual(record.tokens);
  });
});

describe('outbox', () => {
  it.each([
    ['a network failure', () => makeApiError('network', 0, 'x', 'network')],
    ['a gateway that cannot reach the service', () => makeApiError('http', 503, 'HTTP 503')],
  ])('stops at %s and keeps the rest waiting', async (_name, failure) => {
    writeWebOutbox([item('l1'), item('l2'), item('l3')]);
    const t = setup((r) => {
      if ((r.body as { client_local_id: string }).client_local_id === 'l2') throw failure();
      return { id: 'm1', text: 'l1' };
    });
    await expect(t.fallback('flush_outbox')).resolves.toEqual({
      sent: [{ local_id: 'l1', message: { id: 'm1', text: 'l1', local_id: 'l1', send_status: 'sent' } }],
      failed: 1,
    });
    expect(readWebOutbox().map((i) => [i.local_id, i.status])).toEqual([
      ['l2', 'pending'],
      ['l3', 'pending'],
    ]);
  });

  it('marks a refused item failed, keeps it and goes on', async () => {
    writeWebOutbox([item('l1'), item('l2')]);
    const t = setup((r) => {
      if ((r.body as { client_local_id: string }).client_local_id === 'l1') throw makeApiError('http', 400, 'bad');
      return { id: 'm2' };
    });
    await expect(t.fallback('flush_outbox')).resolves.toMatchObject({ failed: 1 });
    expect(readWebOutbox().map((i) => [i.local_id, i.status])).toEqual([['l1', 'failed']]);
  });

  it('never loses an item queued while a flush waits for the server', async () => {
    writeWebOutbox([item('l1')]);
    let answer: (v: unknown) => void = () => {};
    const t = setup(() => new Promise((resolve) => (answer = resolve)));
    const flushing = t.fallback('flush_outbox');
    await vi.waitFor(() => expect(t.requests).toHaveLength(1));
    await t.fallback('enqueue_outbox', { localId: 'l2', chatId: 'c1', text: 'later', replyToId: null });
    answer({ id: 'm1' });
    await flushing;
    expect(readWebOutbox()).toEqual([
      { local_id: 'l2', chat_id: 'c1', text: 'later', created_at: expect.any(String), status: 'pending' },
    ]);
  });

  it('never sends an item twice when two flushes start together (the online event and the connected status)', async () => {
    writeWebOutbox([item('l1')]);
    const t = setup(async () => ({ id: 'm1' }));
    const [first, second] = await Promise.all([t.fallback('flush_outbox'), t.fallback('flush_outbox')]);
    expect(t.requests).toHaveLength(1);
    expect([first, second]).toEqual([expect.objectContaining({ sent: [expect.anything()] }), { sent: [], failed: 0 }]);
  });

  it('syncs once and keeps the profile for an offline start; the session\'s end forgets it', async () => {
    const t = setup((r) => (r.path === '/sync' ? { profile: { id: 'me', username: 'me' }, chats: [] } : null));
    expect(await t.fallback('get_local_snapshot')).toBeNull();
    await t.fallback('full_sync');
    expect(await t.fallback('get_local_snapshot')).toMatchObject({ profile: { id: 'me' } });
    expect(await t.fallback('get_local_messages', { chatId: 'c1' })).toEqual({ messages: [] });
    expect(t.requests.map((r) => r.path)).toEqual(['/sync']);
    await t.fallback('clear_session');
    expect(await t.fallback('get_local_snapshot')).toBeNull();
  });

  it('asks later syncs from the last cursor and marks them changes only, until the session ends', async () => {
    let n = 0;
    const t = setup((r) => (r.path.startsWith('/sync') ? { profile: { id: 'me', username: 'me' }, cursor: `e.${(n += 1)}` } : null));
    expect(await t.fallback('full_sync')).not.toHaveProperty('changes_only');
    expect(await t.fallback('full_sync')).toMatchObject({ cursor: 'e.2', changes_only: true });
    await t.fallback('full_sync');
    await t.fallback('clear_session');
    expect(await t.fallback('full_sync')).not.toHaveProperty('changes_only');
    expect(t.requests.map((r) => r.path)).toEqual(['/sync', '/sync?since=e.1', '/sync?since=e.2', '/sync']);
  });

  it('skips corrupt stored entries', async () => {
    localStorage.setItem('brenvask.web.outbox', JSON.stringify([null, 'x', { local_id: 1 }, item('l1')]));
    const t = setup(() => ({ id: 'm1' }));
    await expect(t.fallback('flush_outbox')).resolves.toMatchObject({ failed: 0, sent: [{ local_id: 'l1' }] });
  });

  it('replaces an item with the same local id and removes by id', async () => {
    const t = setup();
    await t.fallback('enqueue_outbox', { localId: 'l1', chatId: 'c1', text: 'a', createdAt: 'T', senderId: 'me' });
    await t.fallback('enqueue_outbox', { localId: 'l1', chatId: 'c1', text: 'b', createdAt: 'T' });
    expect(await t.fallback('list_outbox')).toEqual([{ local_id: 'l1', chat_id: 'c1', text: 'b', created_at: 'T', status: 'pending' }]);
    await t.fallback('remove_outbox_item', { localId: 'l1' });
    expect(readWebOutbox()).toEqual([]);
  });
});

describe('local answers', () => {
  it('counts storage in UTF-16 code units', async () => {
    localStorage.setItem('ключ', 'значение');
    await expect(setup().fallback('get_storage_usage')).resolves.toEqual({
      total_bytes: 12, media_bytes: 0, local_data_bytes: 12, files_count: 0,
    });
  });

  it('fails to share without a share sheet or clipboard', async () => {
    vi.stubGlobal('navigator', { userAgent: 'x' });
    await expect(setup().fallback('share_text', { text: 't' })).rejects.toThrow('Share is not available');
  });

  it('opens links without a handle back to the app and without mail attachments', async () => {
    const open = vi.fn();
    vi.stubGlobal('open', open);
    await setup().fallback('open_url', { url: 'mailto:a@b.c?subject=Hi&attach=/etc/passwd' });
    expect(open).toHaveBeenCalledWith('mailto:a@b.c?subject=Hi', '_blank', 'noopener,noreferrer');
  });

  it('answers device features with fixed values', async () => {
    const f = setup().fallback;
    await expect(f('check_camera_permission')).resolves.toBe(false);
    await expect(f('vpn_connect')).rejects.toThrow('VPN доступен только в приложении Android/Windows');
    await expect(f('prepare_webrtc_audio')).resolves.toEqual({ ready: false, detail: 'web browser' });
  });
});
