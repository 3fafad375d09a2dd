import { afterEach, expect, it, vi } from 'vitest';
import { calls, installCallFacade } from './core/calls';
import type { User } from './core/model';
import { registerRoutes, setCurrentUser } from './core/session';

const handled = vi.fn(() => Promise.resolve());
let failNext = false;

vi.mock('./calls/install', () => ({
  installCalls: () => {
    if (failNext) {
      failNext = false;
      throw new Error('chunk failed');
    }
    return installCallFacade({ handleCallSignal: handled, hasActiveCall: () => true });
  },
}));
vi.mock('./settings/pushToTalk', () => ({ installPushToTalk: () => () => undefined }));
vi.mock('./shell/AppShell.svelte', () => ({ default: () => undefined }));

afterEach(() => installCallFacade({}));

it('loads the calls code for a call signal, hands the signal on, and tries a failed load again', async () => {
  const { installLazyCalls } = await import('./lazyParts');
  installLazyCalls();
  expect(calls().hasActiveCall()).toBe(false);

  failNext = true;
  await expect(calls().handleCallSignal('call.offer', { call_id: 'c1' })).rejects.toThrow('chunk failed');
  await calls().handleCallSignal('call.offer', { call_id: 'c2' });
  expect(handled).toHaveBeenCalledExactlyOnceWith('call.offer', { call_id: 'c2' });
  expect(calls().hasActiveCall()).toBe(true);
});

it('loads nothing more on the sign-in screen, and the rest once a user is signed in', async () => {
  vi.useFakeTimers();
  const loadChats = vi.fn(() => new Promise<never>(() => undefined));
  registerRoutes({ chats: { title: 'Чаты', load: loadChats } });
  const { prefetchRest } = await import('./lazyParts');
  void prefetchRest();
  await vi.advanceTimersByTimeAsync(10_000);
  expect(loadChats).not.toHaveBeenCalled();

  setCurrentUser({ id: 'u1' } as User);
  await vi.waitFor(() => expect(loadChats).toHaveBeenCalledOnce(), { timeout: 5000, interval: 200 });
  setCurrentUser(null);
  vi.useRealTimers();
});
