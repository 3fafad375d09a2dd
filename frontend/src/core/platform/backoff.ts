// Retries that wait longer after each failure: pauses that double from 2 s up to 60 s, with some jitter so
// that many clients do not come back at the same instant. Used where work waits for a server that failed.

export interface BackoffOptions {
  /** One attempt; it reports back through `settled`. */
  readonly pass: () => void;
  readonly setTimer?: (run: () => void, ms: number) => unknown;
  readonly clearTimer?: (timer: unknown) => void;
  /** 0 ≤ value < 1. */
  readonly random?: () => number;
  readonly firstMs?: number;
  readonly maxMs?: number;
}

export interface Backoff {
  /** Work waits: an attempt comes after the current pause, unless one is planned already. */
  readonly waiting: () => void;
  /** An attempt ended (planned here, or run elsewhere): work still waiting gets the next, longer pause. */
  readonly settled: (stillWaiting: boolean) => void;
  readonly stop: () => void;
}

const JITTER = 0.2;

export function createBackoff(options: BackoffOptions): Backoff {
  const setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
  const clearTimer = options.clearTimer ?? ((t) => clearTimeout(t as ReturnType<typeof setTimeout>));
  const random = options.random ?? (() => Math.random());
  const firstMs = options.firstMs ?? 2_000;
  const maxMs = options.maxMs ?? 60_000;
  let timer: unknown = null;
  let failures = 0;

  const pause = () => {
    const base = Math.min(maxMs, firstMs * 2 ** failures);
    return Math.min(maxMs, Math.round(base * (1 - JITTER + 2 * JITTER * random())));
  };

  function cancel(): void {
    if (timer !== null) clearTimer(timer);
    timer = null;
  }

  function plan(): void {
    if (timer !== null) return;
    timer = setTimer(() => {
      timer = null;
      options.pass();
    }, pause());
  }

  return {
    waiting: plan,
    settled(stillWaiting) {
      cancel();
      if (!stillWaiting) {
        failures = 0;
        return;
      }
      failures += 1;
      plan();
    },
    stop() {
      cancel();
      failures = 0;
    },
  };
}
