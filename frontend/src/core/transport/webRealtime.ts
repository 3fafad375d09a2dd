// Web mode's realtime socket: one link per page with back-off, status and frames as window events.
import { asApiError } from '../platform/errors';
import { formEncode } from './encoding';
import { isWebTokenExpired, readWebTokens, webSocketBase, type WebClient } from './webClient';

export type RealtimeStatus = 'connected' | 'disconnected' | 'unauthenticated';

export const WEB_WS_STATUS_EVENT = 'korvallin:web-ws-status';
export const WEB_WS_EVENT = 'korvallin:web-ws-event';

const OPEN_WAIT_MS = 5000;
const MAX_DELAY_MS = 30_000;
const MAX_FAILURES = 5;

type SocketCtor = new (url: string) => WebSocket;

export interface WebRealtimeOptions {
  readonly client: Pick<WebClient, 'refreshWebTokens'>;
  /** Injected for tests; the page uses the browser's WebSocket. */
  readonly WebSocket?: SocketCtor;
}

export type WebRealtime = ReturnType<typeof createWebRealtime>;

function emit(name: string, detail: unknown): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

const emitStatus = (status: RealtimeStatus) => emit(WEB_WS_STATUS_EVENT, status);

/** Hands the link's frames and status changes to the page; answers the unsubscribe. */
export function listenWebRealtime(onEvent: (payload: unknown) => void, onStatus: (payload: unknown) => void): () => void {
  const frame = (e: Event) => onEvent((e as CustomEvent).detail);
  const status = (e: Event) => onStatus((e as CustomEvent).detail);
  window.addEventListener(WEB_WS_EVENT, frame);
  window.addEventListener(WEB_WS_STATUS_EVENT, status);
  return () => {
    window.removeEventListener(WEB_WS_EVENT, frame);
    window.removeEventListener(WEB_WS_STATUS_EVENT, status);
  };
}

export function createWebRealtime(options: WebRealtimeOptions) {
  let socket: WebSocket | null = null;
  let wantConnected = false;
  let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  let failureCount = 0;
  /** Raised by every disconnect, so a connect that was waiting for a renewal cannot revive a dropped session. */
  let session = 0;
  /** Ends the wait of the connect call in progress, for a socket that is dropped before it settles. */
  let release: () => void = () => {};

  const live = () => socket !== null && (socket.readyState === 0 || socket.readyState === 1);

  function scheduleReconnect(): void {
    if (!wantConnected || reconnectTimer !== null || !readWebTokens()?.access_token) return;
    const delay = Math.min(1000 * 2 ** failureCount, MAX_DELAY_MS);
    failureCount = Math.min(failureCount + 1, MAX_FAILURES);
    reconnectTimer = setTimeout(() => {
      reconnectTimer = null;
      void connect();
    }, delay);
  }

  function closeCurrent(ws: WebSocket): void {
    try {
      ws.close();
    } catch {
      if (socket === ws) socket = null;
      scheduleReconnect();
    }
  }

  /** The access token to open with, or null when the link had to stop or wait. */
  async function usableToken(): Promise<string | null> {
    const token = readWebTokens()?.access_token;
    if (!token) {
      wantConnected = false;
      emitStatus('unauthenticated');
      return null;
    }
    if (!isWebTokenExpired(token) && failureCount === 0) return token;
    try {
      return (await options.client.refreshWebTokens()).access_token;
    } catch (error) {
      // Only a refused refresh token is signed out; offline or a failing server keeps the session
      // and tries again later.
      if (asApiError(error)?.kind === 'unauthenticated') {
        wantConnected = false;
        emitStatus('unauthenticated');
        return null;
      }
      emitStatus('disconnected');
      scheduleReconnect();
      return null;
    }
  }

  async function connect(): Promise<void> {
    wantConnected = true;
    if (reconnectTimer !== null) clearTimeout(reconnectTimer);
    reconnectTimer = null;
    if (live()) return;
    const started = session;
    const token = await usableToken();
    if (token === null || started !== session || live()) return;
    const Ctor = options.WebSocket ?? globalThis.WebSocket;
    let ws: WebSocket;
    try {
      ws = new Ctor(`${webSocketBase()}/api/v1/ws?access_token=${formEncode(token)}`);
    } catch {
      // A base the browser cannot open a socket to: report down and keep trying like any failure.
      emitStatus('disconnected');
      scheduleReconnect();
      return;
    }
    socket = ws;
    let settle: () => void = () => {};
    const settled = new Promise<void>((resolve) => {
      settle = resolve;
    });
    release = settle;
    ws.onopen = () => {
      if (socket === ws) {
        failureCount = 0;
        emitStatus('connected');
      }
      settle();
    };
    ws.onmessage = (event: MessageEvent) => {
      try {
        emit(WEB_WS_EVENT, JSON.parse(String(event.data)));
      } catch {
        // a frame that is not JSON carries nothing for the page
      }
    };
    ws.onerror = () => {
      if (socket === ws) {
        emitStatus('disconnected');
        closeCurrent(ws);
      }
      settle();
    };
    ws.onclose = () => {
      settle();
      // An old socket closing late must not report the link down while its successor is up.
      if (socket !== ws && live()) return;
      if (socket === ws) socket = null;
      emitStatus('disconnected');
      scheduleReconnect();
    };
    const timer = setTimeout(() => {
      if (socket === ws && ws.readyState === 0) closeCurrent(ws);
      settle();
    }, OPEN_WAIT_MS);
    await settled;
    clearTimeout(timer);
  }

  function disconnect(): void {
    session += 1;
    wantConnected = false;
    failureCount = 0;
    if (reconnectTimer !== null) clearTimeout(reconnectTimer);
    reconnectTimer = null;
    const ws = socket;
    socket = null;
    release();
    if (ws && ws.readyState !== 3) {
      // A socket we drop says nothing more, so a late close or frame cannot reach the next account.
      ws.onopen = ws.onmessage = ws.onerror = ws.onclose = null;
      try {
        ws.close();
      } catch {
        // already going away
      }
    }
    emitStatus('disconnected');
  }

  function send(type: string, payload: unknown): void {
    if (socket && socket.readyState === 1) socket.send(JSON.stringify({ type, payload }));
  }

  return { webRealtimeConnect: connect, webRealtimeDisconnect: disconnect, webRealtimeSend: send };
}
