import { describe, expect, it, vi } from 'vitest';
import { createBackoff } from './backoff';

function harness(random = () => 0.5) {
  const planned: number[] = [];
  const pass = vi.fn();
  let run: (() => void) | null = null;
  const retry = createBackoff({
    pass,
    random,
    setTimer: (fn, ms) => {
      planned.push(ms);
      run = fn;
      return planned.length;
    },
    clearTimer: () => (run = null),
  });
  const fire = () => {
    const due = run;
    run = null;
    due?.();
  };
  return { retry, pass, planned, fire, armed: () => run !== null };
}

describe('backoff', () => {
  it('pauses double from 2 s up to 60 s while attempts keep failing, and start over after one that succeeds', () => {
    const h = harness();
    h.retry.waiting();
    h.retry.waiting();
    for (let i = 0; i < 7; i += 1) {
      h.fire();
      h.retry.settled(true);
    }
    expect(h.pass).toHaveBeenCalledTimes(7);
    expect(h.planned).toEqual([2_000, 4_000, 8_000, 16_000, 32_000, 60_000, 60_000, 60_000]);
    h.fire();
    h.retry.settled(false);
    expect(h.armed()).toBe(false);
    h.retry.waiting();
    expect(h.planned.at(-1)).toBe(2_000);
  });

  it('an attempt run elsewhere that succeeds cancels the planned one', () => {
    const h = harness();
    h.retry.waiting();
    h.retry.settled(false);
    expect(h.armed()).toBe(false);
    h.retry.waiting();
    h.retry.stop();
    expect(h.armed()).toBe(false);
    expect(h.pass).not.toHaveBeenCalled();
  });

  it('jitter stays within a fifth of the pause and never passes the ceiling', () => {
    const low = harness(() => 0);
    const high = harness(() => 0.999);
    for (const h of [low, high]) {
      h.retry.waiting();
      for (let i = 0; i < 6; i += 1) h.retry.settled(true);
    }
    expect(low.planned).toEqual([1_600, 3_200, 6_400, 12_800, 25_600, 48_000, 48_000]);
    expect(high.planned.slice(0, 2)).toEqual([2_399, 4_798]);
    expect(Math.max(...high.planned)).toBe(60_000);
  });
});
