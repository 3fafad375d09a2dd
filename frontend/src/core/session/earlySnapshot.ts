// The desktop window asks for its stored snapshot as the page's first script runs, beside the session check: a
// signed-in start then draws its rows as soon as the page can, not three answers later. The start's restore takes
// it, once; a signed-out start leaves it.
import { api } from '../api/api';
import { appKind, isAndroid } from '../platform/platform';

let early: Promise<unknown> | null = null;

export function startLocalSnapshotRequest(): void {
  if (appKind() === 'web' || isAndroid()) return;
  early = api.getLocalSnapshot();
  // Whoever takes the answer reports its failure.
  early.catch(() => undefined);
}

/** The snapshot asked for at start, once; null afterwards and where none was asked for. */
export function takeEarlySnapshot(): Promise<unknown> | null {
  const answer = early;
  early = null;
  return answer;
}
