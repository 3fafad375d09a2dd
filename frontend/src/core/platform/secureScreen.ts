// Screenshot protection of the window. Only the Android host has it; a refusal or failure changes nothing
// on the page, so it is not reported.
import { hostCommand } from '../transport/transport';
import { isAndroidHost } from './platform';

export function setSecureScreen(enabled: boolean): void {
  if (!isAndroidHost()) return;
  hostCommand('set_secure_screen', { enabled }).catch(() => undefined);
}
