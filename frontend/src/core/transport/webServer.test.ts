// @vitest-environment jsdom
// Web mode against the real fake server on loopback: tokens, renewal, the socket and the outbox.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { isNetworkError } from '../platform/errors';
import { createWebClient, readWebTokens, writeWebTokens } from './webClient';
import { createWebCommandFallback, type WebCommandFallback } from './webFallback';
import { createWebRealtime, WEB_WS_EVENT, WEB_WS_STATUS_EVENT } from './webRealtime';

interface DevServer {
  url: string;
  control: (path: string, body?: unknown, method?: string) => Promise<Record<string, unknown>>;
  stop: () => Promise<void>;
}

const HERE = import.meta.url;
const WS_PACKAGE = 'ws';
const START = new URL('../../../../tools/devserver/testing/start.js', HERE).href;
let server: DevServer;
let web: WebCommandFallback;
let realtime: ReturnType<typeof createWebRealtime>;

type Logged = { method: string; path: string; body: Record<string, unknown> | null };
const requests = async (prefix: string) =>
  ((await server.control('requests')).requests as Logged[]).filter((r) => r.path.startsWith(prefix));

function nextWindowEvent<T>(name: string, accept: (detail: T) => boolean): Promise<T> {
  return new Promise((resolve) => {
    const on = (e: Event) => {
      const detail = (e as CustomEvent<T>).detail;
      if (!accept(detail)) return;
      window.removeEventListener(name, on);
      resolve(detail);
    };
    window.addEventListener(name, on);
  });
}

let NodeWebSocket: new (url: string) => WebSocket;

beforeAll(async () => {
  const { startDevServer } = (await import(/* @vite-ignore */ START)) as { startDevServer: (o: object) => Promise<DevServer> };
  // The ws package stands in for the browser's socket; jsdom's own mixes its event classes with Node's.
  NodeWebSocket = ((await import(/* @vite-ignore */ WS_PACKAGE)) as { default: new (url: string) => WebSocket }).default;
  server = await startDevServer({ demo: true });
});
afterAll(async () => {
  realtime?.webRealtimeDisconnect();
  await server?.stop();
});

beforeEach(async () => {
  realtime?.webRealtimeDisconnect();
  localStorage.clear();
  await server.control('faults', undefined, 'DELETE');
  await server.control('requests', undefined, 'DELETE');
  (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__ = `${server.url}/`;
  const client = createWebClient();
  realtime = createWebRealtime({ client, WebSocket: NodeWebSocket });
  web = createWebCommandFallback({ client, realtime });
});

const signIn = (username: string) => web('login', { username, password: `${username}12345`, clientDeviceId: `dev-${username}` });

describe('web mode against the fake server', () => {
  it('signs in, keeps the tokens and uses them', async () => {
    await expect(signIn('demo')).resolves.toMatchObject({ username: 'demo' });
    expect(readWebTokens()?.access_token).toBeTruthy();
    await expect(web('is_authenticated')).resolves.toBe(true);
    const sync = (await web('full_sync')) as { profile: { username: string } };
    expect(sync.profile.username).toBe('demo');
  });

  it('renews expired tokens once for concurrent requests and resends each', async () => {
    await signIn('alice');
    const before = readWebTokens();
    await server.control('tokens/expire', { username: 'alice' });
    await server.control('requests', undefined, 'DELETE');
    await Promise.all([web('full_sync'), web('full_sync')]);
    expect(await requests('/api/v1/auth/refresh')).toHaveLength(1);
    expect(await requests('/api/v1/sync')).toHaveLength(4);
    expect(readWebTokens()?.refresh_token).not.toBe(before?.refresh_token);
  });

  it('keeps the session when renewal finds no network', async () => {
    await signIn('bob');
    const stored = readWebTokens();
    await server.control('tokens/expire', { username: 'bob' });
    await server.control('fail', { path: '/auth/refresh', mode: 'drop', persist: true });
    const failure = await web('full_sync').catch((e: unknown) => e);
    expect(isNetworkError(failure)).toBe(true);
    expect(readWebTokens()).toEqual(stored);
  });

  it('ends the session when the server refuses the renewal', async () => {
    await signIn('bob');
    writeWebTokens({ ...readWebTokens()!, access_token: 'expired.x.y', refresh_token: 'not-a-refresh-token' });
    await expect(web('full_sync')).rejects.toThrow('session refresh failed');
    expect(readWebTokens()).toBeNull();
  });

  it('delivers realtime frames and reconnects after a drop', async () => {
    await signIn('demo');
    const connected = nextWindowEvent<string>(WEB_WS_STATUS_EVENT, (s) => s === 'connected');
    await web('connect_realtime');
    await connected;
    const frame = nextWindowEvent<{ type: string }>(WEB_WS_EVENT, (f) => f.type === 'test.ping');
    await server.control('ws/push', { username: 'demo', type: 'test.ping', payload: { n: 1 } });
    await expect(frame).resolves.toEqual({ type: 'test.ping', payload: { n: 1 } });
    const back = nextWindowEvent<string>(WEB_WS_STATUS_EVENT, (s) => s === 'connected');
    await server.control('ws/drop', { username: 'demo' });
    await back;
  });

  it('closes the old account socket on sign-out before the next account signs in', async () => {
    await signIn('alice');
    await web('connect_realtime');
    await vi.waitFor(async () => expect((await server.control('ws')).connections).toHaveLength(1));
    await web('logout');
    await signIn('bob');
    await web('connect_realtime');
    await vi.waitFor(async () => {
      const { connections } = (await server.control('ws')) as { connections: Array<{ user_id: string }> };
      expect(connections).toHaveLength(1);
    });
    const sync = (await web('full_sync')) as { profile: { id: string } };
    const { connections } = (await server.control('ws')) as { connections: Array<{ user_id: string }> };
    expect(connections[0].user_id).toBe(sync.profile.id);
  });

  it('flushes the outbox once, oldest first, with the local ids', async () => {
    await signIn('demo');
    const { chats } = (await web('full_sync')) as { chats: Array<{ chat: { id: string; type: string } }> };
    const chatId = chats[0].chat.id;
    await web('enqueue_outbox', { localId: 'local:1', chatId, text: 'первое', replyToId: null });
    await web('enqueue_outbox', { localId: 'local:2', chatId, text: 'второе', replyToId: null });
    const result = (await web('flush_outbox')) as { sent: Array<{ local_id: string; message: { text: string; send_status: string } }>; failed: number };
    expect(result.failed).toBe(0);
    expect(result.sent.map((s) => [s.local_id, s.message.text, s.message.send_status])).toEqual([
      ['local:1', 'первое', 'sent'],
      ['local:2', 'второе', 'sent'],
    ]);
    expect((await requests(`/api/v1/chats/`)).map((r) => r.body?.client_local_id)).toEqual(['local:1', 'local:2']);
    await expect(web('list_outbox')).resolves.toEqual([]);
  });
});
