import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { devLogText } from '../core/platform';
import { MIN_SKELETON_MS, runFirstLoad } from './firstLoad';

describe('first load', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('keeps the skeleton 420 ms even when the cache and the server answer at once', async () => {
    let done = false;
    const load = vi.fn(() => Promise.resolve());
    void runFirstLoad({ hydrate: () => Promise.resolve(), load }).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(MIN_SKELETON_MS - 1);
    expect(load).toHaveBeenCalledOnce();
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });

  it('ends right after a slow load and writes a failure to the developer log only', async () => {
    let done = false;
    const load = () => new Promise<void>((_, reject) => setTimeout(() => reject(new Error('offline')), 600));
    void runFirstLoad({ hydrate: () => Promise.reject(new Error('no cache')), load }).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(600);
    expect(done).toBe(true);
    expect(devLogText()).toContain('chats.refresh');
  });
});
