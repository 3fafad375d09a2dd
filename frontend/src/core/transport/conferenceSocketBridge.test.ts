// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { BridgedSocket, installLivekitWsBridge, isBridgedSocketUrl, loggableSocketUrl, resetLivekitWsBridge } from './conferenceSocketBridge';
import { clearDevLog, devLogText } from '../platform/devLog';
import { setApiBase } from '../platform/mediaUrl';

const HOSTS = ['meet.example.org', 'example.org'];
const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126 Mobile Safari/537.36';
const URL_OK = 'wss://meet.example.org/rtc?access_token=SECRET';
const pageSocket = window.WebSocket;

let bridge: ReturnType<typeof installFakeBridge>;
let connect: (args: Record<string, unknown>) => unknown;

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const sent = () => bridge.commands().filter((c) => c.cmd === 'livekit_ws_send').map((c) => c.args.data);
const hostEvent = (event: Record<string, unknown>) => bridge.emit('livekit_ws_event', event);

beforeEach(() => {
  connect = () => 7;
  bridge = installFakeBridge((cmd, args) => (cmd === 'livekit_ws_connect' ? connect(args) : null));
  clearDevLog();
});

afterEach(() => {
  resetLivekitWsBridge(pageSocket);
  bridge.uninstall();
  delete (window as { __KORVALLIN_API__?: unknown }).__KORVALLIN_API__;
  vi.unstubAllGlobals();
});

describe('which sockets the host carries', () => {
  it.each([
    ['wss://meet.example.org/rtc?access_token=x', true],
    ['ws://EXAMPLE.org/rtc/validate', true],
    ['wss://meet.example.org/other', false],
    ['https://meet.example.org/rtc', false],
    ['wss://evil.example.net/rtc', false],
    ['wss://meet.example.org.evil.net/rtc', false],
    ['not a url', false],
  ])('%s: %s', (url, bridged) => {
    expect(isBridgedSocketUrl(url, HOSTS)).toBe(bridged);
  });

  it('logs a socket address without its query, where the access token rides', () => {
    expect(loggableSocketUrl(URL_OK)).toBe('wss://meet.example.org/rtc');
    expect(loggableSocketUrl('%%%')).toBe('livekit');
  });
});

describe('installation', () => {
  it.each([
    ['a desktop user agent', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/126', true],
    ['Android without the host', ANDROID_UA, false],
  ])('leaves the page constructor alone with %s', (_name, agent, withHost) => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: agent });
    if (!withHost) bridge.uninstall();
    installLivekitWsBridge(HOSTS);
    expect(window.WebSocket).toBe(pageSocket);
  });

  it('inside the Android host carries conference sockets and leaves the rest to the page', () => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: ANDROID_UA });
    const made: unknown[][] = [];
    const Page = vi.fn(function (this: object, ...args: unknown[]) {
      made.push(args);
    }) as unknown as typeof WebSocket;
    window.WebSocket = Page;
    installLivekitWsBridge(HOSTS);
    expect(window.WebSocket).not.toBe(Page);
    expect(window.WebSocket.OPEN).toBe(1);
    expect(new window.WebSocket(URL_OK)).toBeInstanceOf(BridgedSocket);
    new window.WebSocket('wss://other.example.net/rtc', ['p1']);
    new window.WebSocket('wss://meet.example.org/chat');
    expect(made).toEqual([['wss://other.example.net/rtc', ['p1']], ['wss://meet.example.org/chat']]);
    expect(devLogText()).toContain('livekit ws bridge installed (android)');
  });

  it("carries sockets to the server's own address once the host has reported it", () => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: ANDROID_UA });
    installLivekitWsBridge([]);
    const url = 'ws://10.0.0.5:8080/rtc/v1?access_token=x';
    setApiBase('http://10.0.0.5:8080/');
    expect(new window.WebSocket(url)).toBeInstanceOf(BridgedSocket);
  });
});

describe('a carried socket', () => {
  it('replays events that came before the connect answer, in order, and queues messages until a handler is set', async () => {
    let answer!: (id: number) => void;
    connect = () => new Promise((resolve) => (answer = resolve));
    const socket = new BridgedSocket(URL_OK);
    const opened = vi.fn();
    socket.onopen = opened;
    await flush();
    hostEvent({ id: 7, type: 'open' });
    hostEvent({ id: 7, type: 'message', text: 'first' });
    hostEvent({ id: 7, type: 'message', binary: btoa('\x01\x02') });
    hostEvent({ id: 8, type: 'message', text: 'someone else' });
    answer(7);
    await flush();
    expect(opened).toHaveBeenCalledTimes(1);
    expect(socket.readyState).toBe(1);
    const got: unknown[] = [];
    socket.onmessage = (e) => got.push((e as MessageEvent).data);
    expect(got[0]).toBe('first');
    expect([...new Uint8Array(got[1] as ArrayBuffer)]).toEqual([1, 2]);
    expect(got).toHaveLength(2);
    expect(devLogText()).toContain('livekit ws bridge connect id=7 url=wss://meet.example.org/rtc');
    expect(devLogText()).not.toContain('SECRET');
  });

  it('queues sends until open, then sends them in order as bytes', async () => {
    const socket = new BridgedSocket(URL_OK);
    socket.send('hi');
    socket.send(new Uint8Array([9, 8]).buffer);
    socket.send(new Uint16Array([0x0102]));
    await flush();
    expect(sent()).toEqual([]);
    hostEvent({ id: 7, type: 'open' });
    await flush();
    expect(sent()).toEqual([[104, 105], [9, 8], [2, 1]]);
  });

  it('a failed connect gives "error", then a close of 1006 with the reason, and the socket refuses sends', async () => {
    connect = () => {
      throw new Error('no route');
    };
    const socket = new BridgedSocket(URL_OK);
    const seen: string[] = [];
    socket.onerror = (e) => seen.push(e.type);
    socket.onclose = (e) => seen.push(`close ${(e as CloseEvent).code} ${(e as CloseEvent).reason}`);
    await flush();
    expect(seen).toEqual(['error', 'close 1006 no route']);
    expect(socket.readyState).toBe(3);
    expect(() => socket.send('x')).toThrow(/WebSocket is closed/);
  });

  it('delivers the close once, and ignores events after it', async () => {
    const socket = new BridgedSocket(URL_OK);
    const closes = vi.fn();
    socket.addEventListener('close', closes);
    await flush();
    hostEvent({ id: 7, type: 'open' });
    socket.close(4000, 'bye');
    await flush();
    hostEvent({ id: 7, type: 'close', code: 1000 });
    hostEvent({ id: 7, type: 'message', text: 'late' });
    expect(closes).toHaveBeenCalledTimes(1);
    expect(closes.mock.calls[0][0]).toMatchObject({ code: 4000, reason: 'bye' });
    expect(bridge.commands().some((c) => c.cmd === 'livekit_ws_close' && c.args.id === 7)).toBe(true);
  });

  it('a send the host refuses reports an error and leaves the socket open', async () => {
    bridge.uninstall();
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'livekit_ws_send') throw 'livekit websocket not connected';
      return cmd === 'livekit_ws_connect' ? 7 : null;
    });
    const socket = new BridgedSocket(URL_OK);
    const errors = vi.fn();
    socket.onerror = errors;
    await flush();
    hostEvent({ id: 7, type: 'open' });
    socket.send(new Uint8Array([1]));
    await flush();
    expect(errors).toHaveBeenCalledTimes(1);
    expect(socket.readyState).toBe(1);
    expect(devLogText()).toContain('livekit ws bridge send FAIL id=7 livekit websocket not connected');
  });

  it("closes with the page's code and reason even when the host's close arrives before its answer", async () => {
    let answerClose!: () => void;
    bridge.uninstall();
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'livekit_ws_connect') return 7;
      return cmd === 'livekit_ws_close' ? new Promise<null>((resolve) => (answerClose = () => resolve(null))) : null;
    });
    const socket = new BridgedSocket(URL_OK);
    const closes = vi.fn();
    socket.onclose = closes;
    await flush();
    hostEvent({ id: 7, type: 'open' });
    socket.close(4000, 'bye');
    await flush();
    hostEvent({ id: 7, type: 'close', code: 1000, reason: '' });
    expect(closes).not.toHaveBeenCalled();
    answerClose();
    await flush();
    expect(closes).toHaveBeenCalledTimes(1);
    expect(closes.mock.calls[0][0]).toMatchObject({ code: 4000, reason: 'bye' });
  });

  it.each([[undefined], [null], [42], [true], [{}], [Symbol('s')]])('refuses a payload of %s without sending it', async (payload) => {
    const socket = new BridgedSocket(URL_OK);
    const errors = vi.fn();
    socket.onerror = errors;
    await flush();
    hostEvent({ id: 7, type: 'open' });
    socket.send(payload);
    await flush();
    expect(sent()).toEqual([]);
    expect(errors).toHaveBeenCalledTimes(1);
  });
});
