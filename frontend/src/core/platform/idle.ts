// The page's idle moments: `run` gets the time the moment has left, or is called with none once `timeoutMs` has
// passed with the page still busy. Where the browser has no idle callbacks, it runs after the current task.

export interface IdleDeadline {
  readonly didTimeout: boolean;
  timeRemaining(): number;
}

/** Runs `run` in the page's next idle moment; answers the cancel. */
export function whenIdle(run: (deadline: IdleDeadline) => void, timeoutMs: number): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: timeoutMs });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(() => run({ didTimeout: true, timeRemaining: () => 0 }), 0);
  return () => clearTimeout(id);
}
