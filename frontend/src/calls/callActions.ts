// What the call widgets do when a media action fails, the same from the overlay and the rail.
import { logTagged, showToast } from '../core/platform';
import { callMediaErrorText, type MediaErrorKind } from './callView';
import type { ScreenShareOptions } from './desktopCapture';
import { startScreenShare } from './facade';

const TAGS: Readonly<Record<MediaErrorKind, { log: string; toast: string }>> = {
  camera: { log: 'call.camera', toast: 'call:camera' },
  screen: { log: 'call.screen-share', toast: 'call:screen-share' },
};

/** Logs the failure and shows its text in one toast per kind, so a repeat replaces it. */
export function reportCallMediaFailure(error: unknown, kind: MediaErrorKind, short = false): void {
  logTagged(TAGS[kind].log, error);
  showToast(callMediaErrorText(error, kind, short), 'error', TAGS[kind].toast);
}

/** Starts a share with the picker's options; false when it failed (the failure is already shown). */
export async function startShareFromPicker(options: ScreenShareOptions): Promise<boolean> {
  try {
    await startScreenShare(options);
    return true;
  } catch (error) {
    reportCallMediaFailure(error, 'screen');
    return false;
  }
}
