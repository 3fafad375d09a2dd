import { writable } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { coalesced, HIDDEN_PAGE_FALLBACK_MS, type FrameClock } from './coalesced';

/** A clock whose frames come every 16 ms unless the page is hidden. */
function fakeClock(drawsFrames = true) {
  let time = 0;
  let tasks: Array<{ at: number; run: () => void; frame: boolean }> = [];
  const add = (at: number, run: () => void, frame: boolean) => {
    const task = { at, run, frame };
    tasks.push(task);
    return () => void (tasks = tasks.filter((t) => t !== task));
  };
  const clock: FrameClock = {
    now: () => time,
    frame: (run) => add(Math.ceil((time + 1) / 16) * 16, run, true),
    after: (ms, run) => add(time + ms, run, false),
  };
  const advance = (ms: number) => {
    const end = time + ms;
    for (;;) {
      const due = tasks.filter((t) => t.at <= end && (drawsFrames || !t.frame)).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      tasks = tasks.filter((t) => t !== due);
      time = due.at;
      due.run();
    }
    time = end;
  };
  return { clock, advance };
}

function watch(gap: number, drawsFrames = true) {
  const source = writable(0);
  const { clock, advance } = fakeClock(drawsFrames);
  const seen: Array<[number, number]> = [];
  const stop = coalesced(source, -1, gap, clock).subscribe((v) => seen.push([clock.now(), v]));
  return { source, advance, seen, stop };
}

describe('coalesced store', () => {
  it('gives the current value at once and a lone update on the next frame', () => {
    const { source, advance, seen } = watch(100);
    expect(seen).toEqual([[0, 0]]);
    source.set(1);
    expect(seen).toHaveLength(1);
    advance(16);
    expect(seen).toEqual([
      [0, 0],
      [16, 1],
    ]);
  });

  it('hands on only the newest value of a burst, at most once per gap', () => {
    const { source, advance, seen } = watch(100);
    // One update every 5 ms for 300 ms, like a bulk action's replies.
    for (let i = 1; i <= 60; i += 1) {
      source.set(i);
      advance(5);
    }
    advance(200);
    const times = seen.slice(1).map(([t]) => t);
    expect(seen.at(-1)?.[1]).toBe(60);
    expect(times.length).toBeLessThanOrEqual(5);
    for (let i = 1; i < times.length; i += 1) expect(times[i] - times[i - 1]).toBeGreaterThanOrEqual(100);
  });

  it('still delivers on a page that draws no frames', () => {
    const { source, advance, seen } = watch(100, false);
    source.set(7);
    advance(HIDDEN_PAGE_FALLBACK_MS);
    expect(seen.at(-1)).toEqual([HIDDEN_PAGE_FALLBACK_MS, 7]);
  });

  it('sends nothing after the last subscriber leaves', () => {
    const { source, advance, seen, stop } = watch(100);
    source.set(3);
    stop();
    advance(500);
    expect(seen).toEqual([[0, 0]]);
  });
});
