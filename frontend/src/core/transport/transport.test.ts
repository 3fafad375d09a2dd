// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { currentTransport, hostCommand } from './transport';
import { installWebCommandFallback } from './webRuntime';

afterEach(() => {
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
