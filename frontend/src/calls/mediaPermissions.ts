// Camera, microphone and device-media checks of the recorders and calls. Only the Android app asks the
// system; the desktop and the browser grant media through the page's secure context.
import { api } from '../core/api';
import { askPermissionPrompt, isAndroidHost, logError, logMedia } from '../core/platform';

export const PROMPT_TEXTS = {
  microphone: 'Для голосовых звонков нужен доступ к микрофону.',
  camera: 'Для съёмки фото и видео нужен доступ к камере.',
  media: 'Для вложений нужен доступ к фото и файлам на устройстве.',
} as const;

export const hasMediaCapture = (): boolean =>
  typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getUserMedia === 'function';

export const pageOrigin = (): string => (typeof location === 'undefined' ? 'unknown' : location.origin);

export const secureContext = (): boolean => typeof window === 'undefined' || window.isSecureContext;

export function isSecureMediaContext(): boolean {
  if (secureContext()) {
    logMedia(`secureContext OK origin=${pageOrigin()}`);
    return true;
  }
  logError(`secureContext FAIL origin=${pageOrigin()}`);
  return false;
}

interface PermissionCommands {
  readonly check: () => Promise<unknown>;
  readonly request: () => Promise<unknown>;
}

/** The check, then the explanation when wanted, then the system request; true only when granted. */
async function androidPermission(commands: PermissionCommands, prompt: string | null): Promise<boolean> {
  if ((await commands.check()) === true) return true;
  if (prompt !== null && !(await askPermissionPrompt(prompt))) return false;
  return (await commands.request()) === true;
}

const RECORD_AUDIO = { check: () => api.checkRecordAudioPermission(), request: () => api.requestRecordAudioPermission() };
const CAMERA = { check: () => api.checkCameraPermission(), request: () => api.requestCameraPermission() };
const DEVICE_MEDIA = { check: () => api.checkMediaPermission(), request: () => api.requestMediaPermission() };

export async function checkMicrophonePermission(): Promise<boolean> {
  if (!isAndroidHost()) return hasMediaCapture();
  try {
    if ((await RECORD_AUDIO.check()) === true) {
      logMedia('permission granted RECORD_AUDIO (already)');
      return true;
    }
    if (!(await askPermissionPrompt(PROMPT_TEXTS.microphone))) return false;
    const granted = (await RECORD_AUDIO.request()) === true;
    logMedia(`permission ${granted ? 'granted' : 'denied'} RECORD_AUDIO`);
    return granted;
  } catch (error) {
    logError('checkMicrophonePermission FAIL', error);
    return false;
  }
}

// Only the Android host has permissions to ask for; a phone browser asks when capture starts.
async function guarded(commands: PermissionCommands, prompt: string | null, name: string): Promise<boolean> {
  if (!isAndroidHost()) return true;
  try {
    return await androidPermission(commands, prompt);
  } catch (error) {
    logError(`${name} FAIL`, error);
    return false;
  }
}

export const ensureCameraPermission = (): Promise<boolean> => guarded(CAMERA, null, 'ensureCameraPermission');
export const ensureCameraPermissionWithPrompt = (): Promise<boolean> =>
  guarded(CAMERA, PROMPT_TEXTS.camera, 'ensureCameraPermissionWithPrompt');
export const ensureMediaPermission = (): Promise<boolean> => guarded(DEVICE_MEDIA, PROMPT_TEXTS.media, 'ensureMediaPermission');

export async function cameraAvailableForCall(): Promise<boolean> {
  if (isAndroidHost()) return ensureCameraPermissionWithPrompt();
  return secureContext() && hasMediaCapture();
}
