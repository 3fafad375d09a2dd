// Every settings page saves the same way: applied at once, a failed push reported, nothing rolled back.
import { showError } from '../core/platform';
import { saveSettings, type SettingsPatch } from '../core/settings';

export function save(patch: SettingsPatch): Promise<boolean> {
  return saveSettings(patch).then(
    () => true,
    (error: unknown) => {
      showError(error);
      return false;
    },
  );
}

/** A save that waits for a quiet time after the last call (the sliders). */
export function debouncedSave(ms: number, make: () => SettingsPatch) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    touch(): void {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void save(make());
      }, ms);
    },
    /** Leaving the page sends a pending save at once instead of losing it. */
    flush(): void {
      if (timer === null) return;
      clearTimeout(timer);
      timer = null;
      void save(make());
    },
  };
}
