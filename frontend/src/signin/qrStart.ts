// The desktop sign-in code is asked for as the page's first script runs, beside the rest of the start, so the
// sign-in screen finds it on arrival. A start with a stored session asks for none.
import { api } from '../core/api';
import { appKind, deviceIdentity, ensureMachineBoundDeviceId, isAndroid } from '../core/platform';

export async function requestQrCode(): Promise<unknown> {
  // The window goes on with the id bound to this machine: a code asked for with an earlier one would make its own
  // sign-in look like another device's.
  await ensureMachineBoundDeviceId();
  const d = deviceIdentity();
  return api.qrLoginCreate({
    clientDeviceId: d.clientDeviceId,
    deviceName: d.deviceName,
    platform: d.platform,
    deviceType: d.deviceType,
  });
}

let early: Promise<unknown> | null = null;

/** The desktop window's first start of a code; the phone signs in otherwise, and web mode learns its server first. */
export function startQrRequest(): void {
  if (appKind() === 'web' || isAndroid()) return;
  // The machine's id is read beside the session check: the code needs it, and a signed-in start binds it anyway.
  void ensureMachineBoundDeviceId();
  early = api.isAuthenticated().then((signedIn) => (signedIn ? null : requestQrCode()));
  // Whoever takes the answer reports its failure.
  early.catch(() => undefined);
}

/** The code asked for at start, taken once; every later code is asked for afresh. */
export function qrCodeRequest(): Promise<unknown> {
  const answer = early;
  early = null;
  return answer ? answer.then((code) => code ?? requestQrCode()) : requestQrCode();
}
