// What every call path does alike with a call that rings here: the session it shows, its report to the system's
// call screen, and the note that a refusing peer is busy.
import { get } from 'svelte/store';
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

/** A refusal that says the peer is in another call is shown; any other goes unsaid. */
export function noteBusyRefusal(payload: Readonly<Record<string, unknown>>): void {
  if (payload.busy === true) showToast('Абонент занят', 'info', 'call:busy');
}
