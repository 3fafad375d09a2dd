// Every folder change is a new settings extra pushed with the settings; a failed push is shown and reported back.
import { get } from 'svelte/store';
import { showError } from '../core/platform';
import { appSettings, saveSettings } from '../core/settings';

export const settingsExtra = (): unknown => get(appSettings).extra;

/** Saves the extra built from the current one; answers whether the push went through. */
export async function saveExtra(build: (extra: unknown) => Readonly<Record<string, unknown>>): Promise<boolean> {
  try {
    await saveSettings({ extra: build(settingsExtra()) });
    return true;
  } catch (error) {
    showError(error);
    return false;
  }
}
