// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeApiError } from '../platform/errors';
import { writeWebTokens, readWebTokens } from './webClient';
import { createWebRealtime, WEB_WS_EVENT, WEB_WS_STATUS_EVENT } from './webRealtime';

class FakeSocket {
  static all: FakeSocket[] = [];
  readyState = 0;
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((e: { data: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.all.push(this);
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.();
  }
  send(text: string) {
    this.sent.push(text);
  }
}

const farFuture = `h.${btoa(JSON.stringify({ exp: 4_000_000_000 }))}.s`;
let statuses: string[];
let frames: unknown[];
const onStatus = (e: Event) => statuses.push((e as CustomEvent).detail);
const onFrame = (e: Event) => frames.push((e as CustomEvent).detail);
const last = () => FakeSocket.all[FakeSocket.all.length - 1];

function link(refresh = vi.fn().mockResolvedValue({ access_token: farFuture, refresh_token: 'R2' })) {
  const realtime = createWebRealtime({ client: { refreshWebTokens: refresh }, WebSocket: FakeSocket as unknown as new (url: string) => WebSocket });
  return { ...realtime, refresh };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  FakeSocket.all = [];
  statuses = [];
  frames = [];
  window.addEventListener(WEB_WS_STATUS_EVENT, onStatus);
  window.addEventListener(WEB_WS_EVENT, onFrame);
  (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__ = 'https://api.test';
  writeWebTokens({ access_token: farFuture, refresh_token: 'R1' });
});
afterEach(() => {
  window.removeEventListener(WEB_WS_STATUS_EVENT, onStatus);
  window.removeEventListener(WEB_WS_EVENT, onFrame);
  vi.useRealTimers();
});

describe('realtime link', () => {
  it('opens with the encoded token, emits frames and drops ones that are not JSON', async () => {
    const l = link();
    const connecting = l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    l.webRealtimeSend('typing', {});
    last().open();
    await connecting;
    expect(last().url).toBe(`wss://api.test/api/v1/ws?access_token=${farFuture.replace('=', '%3D')}`);
    expect(last().sent).toEqual([]);
    last().onmessage?.({ data: '{"type":"message.new","payload":{"id":"m1"}}' });
    last().onmessage?.({ data: 'garbage' });
    l.webRealtimeSend('presence.active', { reason: 'focus' });
    expect(frames).toEqual([{ type: 'message.new', payload: { id: 'm1' } }]);
    expect(last().sent).toEqual(['{"type":"presence.active","payload":{"reason":"focus"}}']);
    expect(statuses).toEqual(['connected']);
  });

  it('backs off 1, 2, 4, 8, 16 and 30 s, renewing before each retry, and resets after an open', async () => {
    const l = link();
    void l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    const waits: number[] = [];
    for (let i = 0; i < 7; i += 1) {
      const before = FakeSocket.all.length;
      last().close();
      let waited = 0;
      while (FakeSocket.all.length === before) {
        await vi.advanceTimersByTimeAsync(1000);
        waited += 1;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1, 2, 4, 8, 16, 30, 30]);
    expect(l.refresh).toHaveBeenCalledTimes(7);
    last().open();
    last().close();
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.all).toHaveLength(9);
  });

  it('closes a socket that neither opens nor fails within 5 s, then reconnects', async () => {
    const l = link();
    const connecting = l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(5000);
    await connecting;
    expect(FakeSocket.all[0].readyState).toBe(3);
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it.each([
    ['for lack of network', makeApiError('network', 0, 'Нет связи с сервером. Проверь VPN/интернет', 'network')],
    ['with a server error', makeApiError('http', 502, 'session refresh failed: HTTP 502')],
  ])('keeps the session and retries when renewal fails %s', async (_name, failure) => {
    const failing = vi.fn().mockRejectedValue(failure);
    const l = link(failing);
    void l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    last().close();
    await vi.advanceTimersByTimeAsync(1000);
    expect(statuses.at(-1)).toBe('disconnected');
    expect(statuses).not.toContain('unauthenticated');
    expect(readWebTokens()?.refresh_token).toBe('R1');
    await vi.advanceTimersByTimeAsync(2000);
    expect(failing).toHaveBeenCalledTimes(2);
  });

  it('stops with unauthenticated when the server refuses the renewal', async () => {
    const refused = vi.fn().mockRejectedValue(makeApiError('unauthenticated', 401, 'session refresh failed'));
    const l = link(refused);
    void l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    last().close();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(statuses.at(-1)).toBe('unauthenticated');
    expect(refused).toHaveBeenCalledTimes(1);
    expect(FakeSocket.all).toHaveLength(1);
  });

  it('opens nothing for a session that was signed out while its renewal ran', async () => {
    writeWebTokens({ access_token: 'expired', refresh_token: 'R1' });
    let renewed: (t: unknown) => void = () => {};
    const l = link(vi.fn(() => new Promise((resolve) => (renewed = resolve))));
    const connecting = l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    l.webRealtimeDisconnect();
    renewed({ access_token: farFuture, refresh_token: 'R2' });
    await connecting;
    expect(FakeSocket.all).toHaveLength(0);
  });

  it('ignores an old socket that finishes closing after its successor opened', async () => {
    const l = link();
    void l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    const old = last();
    old.open();
    old.readyState = 2;
    void l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    last().open();
    old.close();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(statuses).toEqual(['connected', 'connected']);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it('says unauthenticated at once without a token', async () => {
    localStorage.clear();
    await link().webRealtimeConnect();
    expect(statuses).toEqual(['unauthenticated']);
    expect(FakeSocket.all).toHaveLength(0);
  });

  it('silences a socket it drops, so the next account hears nothing from it', async () => {
    const l = link();
    void l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    const old = last();
    old.open();
    l.webRealtimeDisconnect();
    const waiting = l.webRealtimeConnect();
    await vi.advanceTimersByTimeAsync(0);
    l.webRealtimeDisconnect();
    await waiting;
    expect(statuses).toEqual(['connected', 'disconnected', 'disconnected']);
    old.onmessage?.({ data: '{"type":"message.new"}' });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(frames).toEqual([]);
    expect(FakeSocket.all).toHaveLength(2);
  });
});
