// When the connection badge is visible: only after the link has been unstable for 700 ms.

/** The link as the badge shows it. */
export type LinkState = 'online' | 'offline' | 'syncing';

export const BADGE_DELAY_MS = 700;

export interface BadgeTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** Feeds connectivity values in; calls onVisible whenever the badge appears or hides. */
export function createBadgeDelay(onVisible: (visible: boolean) => void, timers: BadgeTimers = globalThis as BadgeTimers) {
  let timer: unknown = null;
  let visible = false;
  const cancel = () => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
  };
  return {
    update(value: LinkState): void {
      if (value === 'online') {
        cancel();
        if (visible) onVisible((visible = false));
        return;
      }
      // offline <-> syncing keeps the pending delay or the shown badge
      if (visible || timer !== null) return;
      timer = timers.setTimeout(() => {
        timer = null;
        onVisible((visible = true));
      }, BADGE_DELAY_MS);
    },
    stop: cancel,
  };
}
