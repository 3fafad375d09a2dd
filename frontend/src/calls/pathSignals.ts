// What the call paths do alike with call signals: the session of a call that rings here, its report to the system's
// call screen, the peer's refusal or hang-up, and signals whose failure only goes to the log.
import { get } from 'svelte/store';
import { api } from '../core/api';
import type { User } from '../core/model';
import { errorText, showToast } from '../core/platform';
import { currentUser } from '../core/session';
import type { ActiveCall } from './session';
import { reportIncomingToTelecom, telecomDisplayName } from './telecom';

/** A voice call from its caller, not yet answered: unmuted, on the speaker. */
export function ringingSession(id: string, peer: User, extra: Partial<ActiveCall> = {}): ActiveCall {
  return { id, peer, localUser: get(currentUser) ?? undefined, kind: 'voice', state: 'incoming', muted: false, speaker: true, localInitiated: false, ...extra };
}

export interface RingingReport {
  readonly sdp?: string;
  /** The name the system shows; the caller's own by default. */
  readonly name?: string;
}

/** Hands the ringing call to the system's call screen; a failure there only goes to the path's log. */
export function reportRingingCall(callId: string, caller: User, log: (message: string, detail: string) => void, report: RingingReport = {}): Promise<void> {
  return reportIncomingToTelecom({
    call_id: callId,
    from_user_id: caller.id,
    caller_name: report.name || telecomDisplayName(caller),
    sdp: report.sdp ?? '',
    avatar_url: caller.avatar_url ?? '',
  }).catch((error: unknown) => log('telecom incoming FAIL', errorText(error)));
}

/** The peer refused or hung up: a refusal for being in another call is shown, the call id stays closed against late
 * signals, and the path cleans up. */
export function peerClosedCall(
  type: 'call.reject' | 'call.end',
  payload: Readonly<Record<string, unknown>>,
  closed: { mark(callId: string): void },
  callId: string,
  cleanup: (refused: boolean) => void,
): void {
  const refused = type === 'call.reject';
  if (refused && payload.busy === true) showToast('Абонент занят', 'info', 'call:busy');
  closed.mark(callId);
  cleanup(refused);
}

/** A signal whose failure never stops the flow. */
export function sendSignalQuietly(target: string, callId: string, type: string, payload: Record<string, unknown>, onFailure: (error: string) => void): Promise<void> {
  return api.sendCallSignal(target, callId, type, payload).then(
    () => undefined,
    (error: unknown) => onFailure(errorText(error)),
  );
}
