// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installCallFacade } from '../calls/callFacade';
import { onRealtimeStatus, sendPresence, startRealtimeLifecycle, stopRealtimeLifecycle } from './realtimeLifecycle';
import { installFakeBridge } from '../../../testing/fakeBridge';

let bridge: ReturnType<typeof installFakeBridge>;
const frames = () => bridge.commands().filter((c) => c.cmd === 'ws_send').map((c) => c.args.eventType);
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  bridge = installFakeBridge(() => null);
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
  startRealtimeLifecycle();
});
afterEach(() => {
  stopRealtimeLifecycle();
  bridge.uninstall();
});

describe('presence towards the server', () => {
  it('blur then focus sends inactive then active; a second blur alone sends nothing more', async () => {
    onRealtimeStatus('connected');
    await flush();
    window.dispatchEvent(new Event('blur'));
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('blur'));
    window.dispatchEvent(new Event('blur'));
    await flush();
    expect(frames()).toEqual(['presence.active', 'presence.inactive', 'presence.active', 'presence.inactive']);
  });

  it('any status but connected makes presence a no-op that forgets what was sent', async () => {
    onRealtimeStatus('unauthenticated');
    await sendPresence(true, 'test', true);
    expect(frames()).toEqual([]);
  });

  it('a drop during a call reconnects at once; without a call it waits', async () => {
    onRealtimeStatus('disconnected');
    expect(bridge.commands().map((c) => c.cmd)).toEqual([]);
    const remove = installCallFacade({ hasActiveCall: () => true });
    onRealtimeStatus('disconnected');
    await flush();
    expect(bridge.commands().map((c) => c.cmd)).toEqual(['connect_realtime']);
    remove();
  });
});
