// The debounced search behind the field: one round per pause in typing, only the newest answer used,
// and the loading state held from the keystroke for a minimum time so a fast answer does not flicker.
export const SEARCH_DEBOUNCE_MS = 280;
export const SEARCH_MIN_LOADING_MS = 380;

export interface SearchView<T> {
  readonly results: readonly T[];
  readonly loading: boolean;
}

export interface SearchRunnerOptions<T> {
  readonly run: (query: string) => Promise<readonly T[]>;
  readonly onChange: (view: SearchView<T>) => void;
  readonly onError: (error: unknown) => void;
  readonly now?: () => number;
}

export function createSearchRunner<T>({ run, onChange, onError, now = Date.now }: SearchRunnerOptions<T>) {
  let token = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let results: readonly T[] = [];

  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  async function finish(mine: number, keystroke: number, query: string): Promise<void> {
    try {
      const answer = await run(query);
      if (mine === token) results = answer;
    } catch (error) {
      if (mine === token) onError(error);
    }
    if (mine !== token) return;
    onChange({ results, loading: true });
    const left = SEARCH_MIN_LOADING_MS - (now() - keystroke);
    if (left > 0) await new Promise((r) => setTimeout(r, left));
    if (mine === token) onChange({ results, loading: false });
  }

  return {
    /** A new query: blank ends the search, anything else starts a new round after the pause. */
    update(query: string): void {
      cancel();
      token += 1;
      results = [];
      if (query.trim() === '') {
        onChange({ results, loading: false });
        return;
      }
      const mine = token;
      const keystroke = now();
      onChange({ results, loading: true });
      timer = setTimeout(() => {
        timer = null;
        void finish(mine, keystroke, query);
      }, SEARCH_DEBOUNCE_MS);
    },
    stop: cancel,
  };
}
