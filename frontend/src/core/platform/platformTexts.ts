// Texts that name the user's operating system: as written for Windows, the neutral "системы" elsewhere.

function onWindows(): boolean {
  return typeof navigator !== 'undefined' && /windows/i.test(navigator.userAgent);
}

const TEXTS = {
  microphoneOpenFailed: {
    windows: 'Не удалось открыть микрофон. Проверьте Windows → Конфиденциальность → Микрофон',
    other: 'Не удалось открыть микрофон. Проверьте настройки конфиденциальности системы → Микрофон',
  },
  microphoneMutedBySystem: {
    windows: 'Система заглушила микрофон — проверьте Windows и выбранное устройство',
    other: 'Система заглушила микрофон — проверьте настройки системы и выбранное устройство',
  },
  screenShareSystemDialog: {
    windows: 'Со звуком откроется системный диалог Windows',
    other: 'Со звуком откроется системный диалог',
  },
} as const;

export type PlatformTextKey = keyof typeof TEXTS;

export function platformText(key: PlatformTextKey, windows = onWindows()): string {
  return windows ? TEXTS[key].windows : TEXTS[key].other;
}

/** A capture that failed because the device is missing (unplugged, or none attached). */
export function isMissingDevice(error: unknown): boolean {
  const name = typeof DOMException !== 'undefined' && error instanceof DOMException ? error.name : '';
  const message = error instanceof Error ? error.message : String(error ?? '');
  return name === 'NotFoundError' || message.toLowerCase().includes('not found');
}

/** Why the microphone did not open: a missing one is named, anything else points at the system's privacy settings. */
export function microphoneFailureText(error: unknown, windows = onWindows()): string {
  return isMissingDevice(error) ? 'Микрофон не найден. Проверьте подключение устройства.' : platformText('microphoneOpenFailed', windows);
}
