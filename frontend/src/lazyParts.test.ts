import { afterEach, expect, it, vi } from 'vitest';
import { calls, installCallFacade } from './core/calls';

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
