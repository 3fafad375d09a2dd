// A store that hands on its source's newest value on the next drawn frame, and during a burst of updates (a bulk
// action's replies, one per chat; a stream of incoming messages) at most once per `burstGapMs`: a list then lays out
// once a frame or a few times a second instead of once per update, while a lone update still shows on the next frame.
import { readable, type Readable } from 'svelte/store';

/** Hidden pages draw no frames; this long past its due time the value goes out anyway. */
export const HIDDEN_PAGE_FALLBACK_MS = 100;

export interface FrameClock {
  now(): number;
  frame(run: () => void): () => void;
  after(ms: number, run: () => void): () => void;
}

const browserClock: FrameClock = {
  now: () => performance.now(),
  frame: (run) => {
    const id = requestAnimationFrame(run);
    return () => cancelAnimationFrame(id);
  },
  after: (ms, run) => {
    const id = setTimeout(run, ms);
    return () => clearTimeout(id);
  },
};

export function coalesced<T>(source: Readable<T>, initial: T, burstGapMs: number, clock: FrameClock = browserClock): Readable<T> {
  return readable(initial, (set) => {
    let latest = initial;
    let pending = false;
    let last = -Infinity;
    let cancels: Array<() => void> = [];
    const cancelAll = () => {
      for (const cancel of cancels) cancel();
      cancels = [];
    };
    const flush = () => {
      if (!pending) return;
      pending = false;
      cancelAll();
      last = clock.now();
      set(latest);
    };
    let first = true;
    const unsubscribe = source.subscribe((value) => {
      latest = value;
      // The value there on subscribing shows at once: a list mounted late never starts empty.
      if (first) {
        first = false;
        set(value);
        return;
      }
      if (pending) return;
      pending = true;
      const wait = Math.max(0, last + burstGapMs - clock.now());
      const onFrame = () => cancels.push(clock.frame(flush));
      if (wait === 0) onFrame();
      else cancels.push(clock.after(wait, onFrame));
      cancels.push(clock.after(wait + HIDDEN_PAGE_FALLBACK_MS, flush));
    });
    return () => {
      unsubscribe();
      cancelAll();
    };
  });
}
