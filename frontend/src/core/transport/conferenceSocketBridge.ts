// Android host: sockets to the service's conference signalling are carried by the host
// (`livekit_ws_*` commands and the `livekit_ws_event` event); every other socket is the page's own.
import { logCallEngine } from '../platform/devLog';
import { mediaBaseUrl } from '../platform/mediaUrl';
import { hostInvoke, hostListen } from './hostBridge';
import { currentTransport } from './transport';

const EVENT = 'livekit_ws_event';
const CONNECTING = 0;
const OPEN = 1;
const CLOSING = 2;
const CLOSED = 3;

type Handler = ((event: Event) => void) | null;
type Listener = ((event: Event) => void) | { handleEvent(event: Event): void };

export interface HostSocketEvent {
  readonly id: number;
  readonly type: string;
  readonly text?: string;
  readonly binary?: string;
  readonly message?: string;
  readonly code?: number;
  readonly reason?: string;
}

const log = (text: string) => logCallEngine(`livekit | ${text}`);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Scheme, host and path only: the access token rides in the query and is never logged. */
export function loggableSocketUrl(url: string): string {
  try {
    const u = new URL(url);
    return `${u.protocol}//${u.host}${u.pathname}`;
  } catch {
    return 'livekit';
  }
}

export function isBridgedSocketUrl(url: string, hosts: readonly string[]): boolean {
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return false;
  }
  if (u.protocol !== 'wss:' && u.protocol !== 'ws:') return false;
  return hosts.includes(u.hostname.toLowerCase()) && u.pathname.startsWith('/rtc');
}

function base64ToBuffer(text: string): ArrayBuffer {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
  return bytes.buffer;
}

// A plain loop: spreading a megabyte into an array takes ten times as long.
function byteValues(bytes: Uint8Array): number[] {
  const values: number[] = [];
  for (let i = 0; i < bytes.length; i += 1) values.push(bytes[i]);
  return values;
}

async function payloadBytes(data: unknown): Promise<number[]> {
  if (typeof data === 'string') return byteValues(new TextEncoder().encode(data));
  if (typeof Blob !== 'undefined' && data instanceof Blob) return byteValues(new Uint8Array(await data.arrayBuffer()));
  if (data instanceof ArrayBuffer) return byteValues(new Uint8Array(data));
  if (ArrayBuffer.isView(data)) return byteValues(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
  throw new TypeError('unsupported WebSocket payload');
}

// One subscription for all sockets; events for ids not yet registered wait in arrival order.
const sockets = new Map<number, BridgedSocket>();
const early = new Map<number, HostSocketEvent[]>();
let subscription: Promise<void> | null = null;

function route(raw: unknown): void {
  if (typeof raw !== 'object' || raw === null) return;
  const event = raw as HostSocketEvent;
  if (typeof event.id !== 'number') return;
  const socket = sockets.get(event.id);
  if (socket) socket.hostEvent(event);
  else early.set(event.id, [...(early.get(event.id) ?? []), event]);
}

function subscribe(): Promise<void> {
  subscription ??= hostListen(EVENT, route).then(() => undefined);
  return subscription;
}

function closeEvent(code: number, reason: string): Event {
  const event = new Event('close') as Event & { code: number; reason: string; wasClean: boolean };
  Object.assign(event, { code, reason, wasClean: code === 1000 });
  return event;
}

function messageEvent(data: unknown): Event {
  return typeof MessageEvent === 'function' ? new MessageEvent('message', { data }) : Object.assign(new Event('message'), { data });
}

export class BridgedSocket {
  static readonly CONNECTING = CONNECTING;
  static readonly OPEN = OPEN;
  static readonly CLOSING = CLOSING;
  static readonly CLOSED = CLOSED;
  readonly CONNECTING = CONNECTING;
  readonly OPEN = OPEN;
  readonly CLOSING = CLOSING;
  readonly CLOSED = CLOSED;
  readonly url: string;
  readonly protocol = '';
  readonly extensions = '';
  readonly bufferedAmount = 0;
  binaryType: BinaryType = 'arraybuffer';
  readyState = CONNECTING;
  id = 0;
  onerror: Handler = null;
  onclose: Handler = null;
  #onmessage: Handler = null;
  #closed = false;
  #outbound: unknown[] = [];
  #inbound: Event[] = [];

  constructor(url: string) {
    this.url = String(url);
    void this.#connect();
  }

  #onopen: Handler = null;

  get onopen(): Handler {
    return this.#onopen;
  }

  /** Setting the handler on a socket that is already open calls it at once. */
  set onopen(handler: Handler) {
    this.#onopen = handler;
    if (handler && this.readyState === OPEN) handler(new Event('open'));
  }

  get onmessage(): Handler {
    return this.#onmessage;
  }

  set onmessage(handler: Handler) {
    this.#onmessage = handler;
    if (!handler) return;
    for (const event of this.#inbound.splice(0)) handler(event);
  }

  async #connect(): Promise<void> {
    try {
      await subscribe();
      const id = Number(await hostInvoke('livekit_ws_connect', { url: this.url }));
      if (!Number.isInteger(id) || id <= 0) throw new Error(`bad socket id ${String(id)}`);
      if (this.#closed) {
        void hostInvoke('livekit_ws_close', { id }).catch(() => undefined);
        return;
      }
      this.id = id;
      sockets.set(id, this);
      log(`livekit ws bridge connect id=${id} url=${loggableSocketUrl(this.url)}`);
      const waiting = early.get(id) ?? [];
      early.delete(id);
      for (const event of waiting) this.hostEvent(event);
    } catch (error) {
      log(`livekit ws bridge connect FAIL ${errorText(error)}`);
      this.readyState = CLOSED;
      this.#closed = true;
      this.onerror?.(new Event('error'));
      this.onclose?.(closeEvent(1006, errorText(error)));
    }
  }

  hostEvent(event: HostSocketEvent): void {
    if (this.#closed || event.id !== this.id) return;
    switch (event.type) {
      case 'open':
        this.readyState = OPEN;
        log(`livekit ws bridge open id=${this.id}`);
        for (const payload of this.#outbound.splice(0)) void this.#transmit(payload);
        this.onopen?.(new Event('open'));
        break;
      case 'message': {
        const data = typeof event.binary === 'string' ? base64ToBuffer(event.binary) : (event.text ?? '');
        const message = messageEvent(data);
        if (this.#onmessage) this.#onmessage(message);
        else this.#inbound.push(message);
        break;
      }
      case 'error':
        log(`livekit ws bridge error id=${this.id} ${event.message || 'unknown'}`);
        this.onerror?.(new Event('error'));
        break;
      case 'close':
        // The page's own close is delivered with its code as soon as the host has the request;
        // the host's "close" for it (1000, empty) may come first and must not replace it.
        if (this.readyState === CLOSING) break;
        this.#deliverClose(typeof event.code === 'number' ? event.code : 1000, typeof event.reason === 'string' ? event.reason : '');
        break;
      default:
        break;
    }
  }

  send(data: unknown): void {
    if (this.readyState === CLOSED) throw new DOMException('WebSocket is closed', 'InvalidStateError');
    if (this.readyState !== OPEN) this.#outbound.push(data);
    else void this.#transmit(data);
  }

  async #transmit(data: unknown): Promise<void> {
    try {
      await hostInvoke('livekit_ws_send', { id: this.id, data: await payloadBytes(data) });
    } catch (error) {
      log(`livekit ws bridge send FAIL id=${this.id} ${errorText(error)}`);
      this.onerror?.(new Event('error'));
    }
  }

  close(code = 1000, reason = ''): void {
    if (this.#closed) return;
    this.readyState = CLOSING;
    const id = this.id;
    void (async () => {
      if (id) await hostInvoke('livekit_ws_close', { id }).catch(() => undefined);
      this.#deliverClose(code, reason);
    })();
  }

  #deliverClose(code: number, reason: string): void {
    if (this.#closed) return;
    this.#closed = true;
    this.readyState = CLOSED;
    sockets.delete(this.id);
    early.delete(this.id);
    this.#outbound = [];
    this.#inbound = [];
    this.onclose?.(closeEvent(code, reason));
  }

  addEventListener(type: string, listener: Listener): void {
    const call = (event: Event) => (typeof listener === 'function' ? listener(event) : listener.handleEvent(event));
    const chain = (current: Handler): Handler => (event) => {
      current?.(event);
      call(event);
    };
    if (type === 'open') {
      this.#onopen = chain(this.#onopen);
      if (this.readyState === OPEN) call(new Event('open'));
    } else if (type === 'message') this.onmessage = chain(this.#onmessage);
    else if (type === 'error') this.onerror = chain(this.onerror);
    else if (type === 'close') this.onclose = chain(this.onclose);
  }

  removeEventListener(): void {}

  dispatchEvent(): boolean {
    return false;
  }
}

const CONFERENCE_HOSTS: readonly string[] = (import.meta.env.VITE_KORVALLIN_CONFERENCE_HOSTS ?? '')
  .split(',')
  .map((h: string) => h.trim().toLowerCase())
  .filter((h: string) => h !== '');

/** The service's server address (the API base the host reports) is one of its conference hosts. */
function serverHosts(): string[] {
  try {
    return [new URL(mediaBaseUrl()).hostname.toLowerCase()];
  } catch {
    return [];
  }
}

let installed = false;

/** Replaces the page's socket constructor inside the Android host; elsewhere does nothing. */
export function installLivekitWsBridge(hosts: readonly string[] = CONFERENCE_HOSTS): void {
  if (installed || typeof window === 'undefined' || currentTransport().kind !== 'desktop') return;
  if (!navigator.userAgent.includes('Android')) return;
  installed = true;
  const pageSocket = window.WebSocket;
  const Replacement = function (this: unknown, url: string | URL, protocols?: string | string[]) {
    const text = String(url);
    if (isBridgedSocketUrl(text, [...hosts, ...serverHosts()])) return new BridgedSocket(text);
    return protocols === undefined ? new pageSocket(url) : new pageSocket(url, protocols);
  } as unknown as typeof WebSocket;
  Replacement.prototype = pageSocket.prototype;
  for (const [name, value] of Object.entries({ CONNECTING, OPEN, CLOSING, CLOSED })) {
    Object.defineProperty(Replacement, name, { value, enumerable: true });
  }
  window.WebSocket = Replacement;
  log('livekit ws bridge installed (android)');
  subscribe().catch((error: unknown) => log(`livekit ws bridge init FAIL ${errorText(error)}`));
}

/** Tests only: forget the sockets, the subscription and the installation. */
export function resetLivekitWsBridge(pageSocket?: typeof WebSocket): void {
  sockets.clear();
  early.clear();
  subscription = null;
  installed = false;
  if (pageSocket && typeof window !== 'undefined') window.WebSocket = pageSocket;
}
