// The call page's device lists and microphone meter, kept apart from the page so they can be checked.

export interface DeviceOption {
  readonly id: string;
  readonly label: string;
}

export interface DeviceLists {
  readonly microphones: readonly DeviceOption[];
  readonly cameras: readonly DeviceOption[];
  readonly outputs: readonly DeviceOption[];
}

export const NO_DEVICES: DeviceLists = { microphones: [], cameras: [], outputs: [] };

const KINDS = [
  ['audioinput', 'microphones', 'Микрофон'],
  ['videoinput', 'cameras', 'Камера'],
  ['audiooutput', 'outputs', 'Выход'],
] as const;

/** A device without a label reads as its kind's word and its place in its own list, counting from 1. */
export function deviceLists(devices: readonly Pick<MediaDeviceInfo, 'kind' | 'deviceId' | 'label'>[]): DeviceLists {
  const lists: Record<keyof DeviceLists, DeviceOption[]> = { microphones: [], cameras: [], outputs: [] };
  for (const [kind, list, word] of KINDS) {
    for (const device of devices.filter((d) => d.kind === kind)) {
      const label = device.label.trim() || `${word} ${lists[list].length + 1}`;
      lists[list].push({ id: device.deviceId, label });
    }
  }
  return lists;
}

/** The meter's level 0..100 from one window of time-domain bytes (128 is silence). */
export function microphoneLevel(samples: Uint8Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (const b of samples) {
    const v = (b - 128) / 128;
    sum += v * v;
  }
  return Math.min(100, Math.round(Math.sqrt(sum / samples.length) * 260));
}

/** A slider value as the stored volume: whole percent within 0..100. */
export const sliderVolume = (value: number): number => (Number.isFinite(value) ? Math.min(100, Math.max(0, Math.round(value))) : 100);

/** What a captured key does: Escape keeps the old key, Backspace and Delete clear it, any other is the new key. */
export function capturedKey(code: string): { readonly save: boolean; readonly key: string } {
  if (code === 'Escape') return { save: false, key: '' };
  if (code === 'Backspace' || code === 'Delete') return { save: true, key: '' };
  return { save: true, key: code };
}
