// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { currentTransport, hostCommand, listenHostEvent } from './transport';
import { installWebCommandFallback } from './webRuntime';
import { WEB_WS_EVENT, WEB_WS_STATUS_EVENT } from './webRealtime';

afterEach(() => {
  vi.unstubAllGlobals();
  installWebCommandFallback(null);
  delete (window as { __KORVALLIN_IPC__?: unknown }).__KORVALLIN_IPC__;
});

describe('transport', () => {
  it('carries both kinds of command to the host when its bridge is present', async () => {
    const bridge = installFakeBridge((cmd) => `${cmd} answer`);
    const fallback = vi.fn();
    installWebCommandFallback(fallback);
    expect(currentTransport().kind).toBe('desktop');
    await expect(currentTransport().command('list_chats')).resolves.toBe('list_chats answer');
    await expect(hostCommand('setup_telecom', { callId: 'c1' })).resolves.toBe('setup_telecom answer');
    expect(bridge.calls).toEqual([
      { cmd: 'list_chats', args: {} },
      { cmd: 'setup_telecom', args: { callId: 'c1' } },
    ]);
    expect(fallback).not.toHaveBeenCalled();
  });

  it('answers wrapper commands from the web fallback and refuses host-only ones without a host', async () => {
    const fallback = vi.fn().mockResolvedValue({ chats: [] });
    installWebCommandFallback(fallback);
    expect(currentTransport().kind).toBe('web');
    await expect(currentTransport().command('list_chats', { limit: 5 })).resolves.toEqual({ chats: [] });
    await expect(hostCommand('read_diagnostic_logs')).rejects.toThrow('host bridge is not available');
    expect(fallback.mock.calls).toEqual([['list_chats', { limit: 5 }]]);
  });
});

describe('what the transport carries besides commands', () => {
  const webFrame = (name: string, detail: unknown) => window.dispatchEvent(new CustomEvent(name, { detail }));

  it.each([
    ['desktop', true],
    ['web', false],
  ])('%s: realtime frames and status reach the page until it unsubscribes', async (_kind, withHost) => {
    const bridge = withHost ? installFakeBridge() : null;
    const deliver = (event: 'frame' | 'status', payload: unknown) => {
      if (bridge) bridge.emit(event === 'frame' ? 'ws_event' : 'ws_status', payload);
      else webFrame(event === 'frame' ? WEB_WS_EVENT : WEB_WS_STATUS_EVENT, payload);
    };
    const seen: unknown[] = [];
    const off = await currentTransport().listenRealtime((p) => seen.push(['frame', p]), (p) => seen.push(['status', p]));
    deliver('frame', { type: 'message.new' });
    deliver('status', 'connected');
    off();
    deliver('frame', { type: 'late' });
    deliver('status', 'disconnected');
    expect(seen).toEqual([
      ['frame', { type: 'message.new' }],
      ['status', 'connected'],
    ]);
  });

  it('hands host events to the page until it unsubscribes, and without a host listens to nothing', async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const off = await listenHostEvent('tokens_unsaved', (p) => seen.push(p));
    bridge.emit('tokens_unsaved', 1);
    bridge.emit('window_activity', 2);
    off();
    bridge.emit('tokens_unsaved', 3);
    expect(seen).toEqual([1]);
    bridge.uninstall();
    const offWeb = await listenHostEvent('tokens_unsaved', (p) => seen.push(p));
    expect(() => offWeb()).not.toThrow();
  });

  it("reads media through the host's cache on the desktop, and stages large uploads only there", async () => {
    const bridge = installFakeBridge((cmd) => (cmd === 'download_media' ? { path: '/cache/a.png', mime: 'image/png' } : '/cache/b.jpg'));
    const fetched: string[] = [];
    vi.stubGlobal('fetch', (url: string) => {
      fetched.push(url);
      return Promise.resolve({ status: 200, headers: new Headers(), blob: () => Promise.resolve(new Blob(['png'])) });
    });
    const desktop = currentTransport();
    const blob = await desktop.mediaBlob('https://media.example.org/a.png');
    expect([blob.type, await blob.text()]).toEqual(['image/png', 'png']);
    expect(await desktop.mediaShownUrl('https://media.example.org/b.jpg')).toBe(
      `https://app.korvallin.internal/__media/${encodeURIComponent('/cache/b.jpg')}`,
    );
    expect(bridge.commands().map((c) => [c.cmd, c.args.url])).toEqual([
      ['download_media', 'https://media.example.org/a.png'],
      ['media_local_path', 'https://media.example.org/b.jpg'],
    ]);
    expect(fetched).toEqual([`https://app.korvallin.internal/__media/${encodeURIComponent('/cache/a.png')}`]);
    expect(desktop.stagesLargeUploads).toBe(true);
    bridge.uninstall();
    expect(currentTransport().stagesLargeUploads).toBe(false);
  });
});
