import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDevUnlockTaps } from './devUnlock';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function taps() {
  let unlocked = false;
  const unlock = vi.fn(() => (unlocked = true));
  const counter = createDevUnlockTaps(() => unlocked, unlock);
  const tapEvery = (gapsMs: readonly number[]) => {
    counter.tap();
    for (const gap of gapsMs) {
      vi.advanceTimersByTime(gap);
      counter.tap();
    }
  };
  return { counter, unlock, tapEvery };
}

describe('developer-mode taps', () => {
  it('seven taps 2.4 s apart unlock once', () => {
    const { unlock, tapEvery } = taps();
    tapEvery(Array(6).fill(2400));
    expect(unlock).toHaveBeenCalledTimes(1);
    tapEvery(Array(6).fill(100));
    expect(unlock).toHaveBeenCalledTimes(1);
  });

  it('a gap over 2.5 s starts the count again', () => {
    const { unlock, tapEvery } = taps();
    tapEvery([2400, 2400, 2400, 2400, 2400, 2600]);
    expect(unlock).not.toHaveBeenCalled();
    // the tap after the long gap counts as the first; five more make six
    vi.advanceTimersByTime(2400);
    tapEvery(Array(4).fill(2400));
    expect(unlock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(2400);
    tapEvery([]);
    expect(unlock).toHaveBeenCalledTimes(1);
  });
});
