// Seven taps on the version, no gap longer than 2.5 s, unlock developer mode.
import { isDevModeUnlocked, unlockDevMode } from '../core/platform';

const TAPS = 7;
const GAP_MS = 2500;

export function createDevUnlockTaps(unlocked = isDevModeUnlocked, unlock = unlockDevMode) {
  let count = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    tap(): void {
      if (unlocked()) return;
      count += 1;
      stop();
      timer = setTimeout(() => {
        count = 0;
        timer = null;
      }, GAP_MS);
      if (count >= TAPS) {
        count = 0;
        stop();
        unlock();
      }
    },
    dispose: stop,
  };
}
