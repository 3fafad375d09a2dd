// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearDevLog, devLogEntries } from '../platform/devLog';
import { invokeCommand } from './invokeCommand';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { installWebCommandFallback } from '../transport/webRuntime';

const entries = () => get(devLogEntries).map((e) => [e.category, e.message.replace(/\(\d+ms\)/, '(Nms)')]);

beforeEach(() => clearDevLog());
afterEach(() => {
  installWebCommandFallback(null);
  delete (window as { __KORVALLIN_IPC__?: unknown }).__KORVALLIN_IPC__;
});

describe('invokeCommand', () => {
  it('calls the host when the bridge is present, with an empty object for no arguments', async () => {
    const bridge = installFakeBridge((cmd) => (cmd === 'app_version' ? '0.0.79' : null));
    const fallback = vi.fn();
    installWebCommandFallback(fallback);
    await expect(invokeCommand('app_version')).resolves.toBe('0.0.79');
    expect(bridge.commands()).toEqual([{ cmd: 'app_version', args: {} }]);
    expect(fallback).not.toHaveBeenCalled();
    expect(entries()).toEqual([
      ['NETWORK', 'app_version request'],
      ['NETWORK', 'app_version response OK (Nms)'],
    ]);
  });

  it('hands name and arguments unchanged to the web fallback without a bridge', async () => {
    const fallback = vi.fn().mockResolvedValue({ chats: [] });
    installWebCommandFallback(fallback);
    await expect(invokeCommand('list_chats')).resolves.toEqual({ chats: [] });
    await invokeCommand('get_chat', { id: 'c1' });
    expect(fallback.mock.calls).toEqual([
      ['list_chats', undefined],
      ['get_chat', { id: 'c1' }],
    ]);
  });

  it('logs a failed VPN command twice and rethrows the same error', async () => {
    const failure = { kind: 'other', message: 'tunnel down' };
    installFakeBridge((cmd) => {
      if (cmd === 'vpn_connect') throw failure;
      return null;
    });
    await expect(invokeCommand('vpn_connect')).rejects.toBe(failure);
    expect(entries()).toEqual([
      ['VPN', 'vpn_connect request'],
      ['VPN', 'vpn_connect failed (Nms) — {"kind":"other","message":"tunnel down"}'],
      ['ERROR', 'vpn_connect failed (Nms) — {"kind":"other","message":"tunnel down"}'],
    ]);
  });

  it('rejects an unknown command in the browser with the fallback error', async () => {
    // @ts-expect-error a name outside the command table still reaches the fallback at run time
    await expect(invokeCommand('no_such_command')).rejects.toThrow(
      'Web API fallback is not implemented for no_such_command',
    );
    expect(entries().map(([c]) => c)).toEqual(['NETWORK', 'ERROR']);
  });
});
