// The Android app's system call integration. Everywhere else (desktop, any browser) each wrapper
// returns at once, calls nothing and logs nothing.
import type { User } from '../core/model';
import { hostCommand, isAndroidHost, logTelecom, type HostCommandName } from '../core/platform';
import { errorToText, makeCallError } from './callErrors';
import { hookTelecom } from './callDiagnostics';

const DEFAULT_NAME = 'tarnivelkos';

const active = (): boolean => isAndroidHost();

function detailOf(value: unknown): string {
  if (value instanceof Error) return [`name=${value.name}`, `message=${value.message}`, `stack=${value.stack ?? 'stack unavailable'}`].join('\n');
  if (typeof value === 'string') return value;
  try {
    return JSON.stringify(value, null, 2) ?? String(value);
  } catch {
    return String(value);
  }
}

const log = (text: string, detail?: unknown) => logTelecom(text, detail === undefined ? undefined : detailOf(detail));

/** Logs the failure and throws it as a call error named after the wrapper. */
function fail(source: string, error: unknown): never {
  log(`${source} FAIL`, error);
  throw makeCallError(source, errorToText(error), error);
}

/** A false answer counts as a failure with the given message. */
async function mustSucceed(command: HostCommandName, args: object, source: string, falseMessage: string): Promise<void> {
  if ((await hostCommand(command, args)) === false) throw makeCallError(source, falseMessage);
}

export async function setupTelecom(): Promise<boolean> {
  if (!active()) return false;
  try {
    const ready = (await hostCommand('setup_telecom')) === true;
    log('PhoneAccount register', `ready=${ready}`);
    return ready;
  } catch (error) {
    log('setupTelecom FAIL', error);
    return false;
  }
}

export interface IncomingTelecomCall {
  readonly call_id: string;
  readonly from_user_id: string;
  readonly caller_name?: string;
  readonly sdp?: string;
  readonly avatar_url?: string;
}

export async function reportIncomingToTelecom(call: IncomingTelecomCall): Promise<void> {
  if (!active()) return;
  const name = 'reportIncomingToTelecom';
  log(name, `callId=${call.call_id} from=${call.from_user_id}`);
  try {
    const args = {
      callId: call.call_id,
      fromUserId: call.from_user_id,
      callerName: call.caller_name ?? DEFAULT_NAME,
      sdp: call.sdp ?? '',
      avatarUrl: call.avatar_url ?? '',
    };
    await mustSucceed('report_incoming_call', args, name, 'report_incoming_call returned false');
    log(`${name} SUCCESS`, 'reported=true');
  } catch (error) {
    fail(name, error);
  }
}

export function telecomDisplayName(peer: User): string {
  const full = `${peer.first_name ?? ''} ${peer.last_name ?? ''}`.trim();
  return full || peer.username || DEFAULT_NAME;
}

export async function startOutgoingTelecom(callId: string, peer: User): Promise<void> {
  if (!active()) return;
  const name = 'startOutgoingTelecom';
  const displayName = telecomDisplayName(peer);
  log(`${name} placeCall START`, `callId=${callId} peer=${peer.id} displayName=${displayName}`);
  try {
    await mustSucceed(
      'start_telecom_outgoing_call',
      { callId, peerUserId: peer.id, displayName },
      name,
      'start_telecom_outgoing_call returned false (telecom not ready?)',
    );
  } catch (error) {
    hookTelecom(callId, `${name} FAIL`, errorToText(error), false);
    log(`${name} placeCall FAIL`, error);
    throw makeCallError(name, errorToText(error), error);
  }
  hookTelecom(callId, `${name} SUCCESS`, undefined, true);
  log(`${name} placeCall SUCCESS`, `callId=${callId}`);
}

export async function stopIncomingCallAlert(callId: string): Promise<void> {
  if (!active()) return;
  try {
    await hostCommand('stop_incoming_call_alert', { callId });
  } catch (error) {
    log('stopIncomingCallAlert FAIL', error);
  }
}

/** The wrappers that log before and after the command. */
async function loggedCommand(name: string, command: HostCommandName, callId: string): Promise<void> {
  if (!active()) return;
  log(name, `callId=${callId}`);
  try {
    await hostCommand(command, { callId });
  } catch (error) {
    fail(name, error);
  }
  log(`${name} SUCCESS`, `callId=${callId}`);
}

export const endTelecomCall = (callId: string): Promise<void> => loggedCommand('endTelecomCall', 'end_telecom_call', callId);
export const setTelecomCallActive = (callId: string): Promise<void> =>
  loggedCommand('setTelecomCallActive', 'set_telecom_call_active', callId);

async function quietCommand(name: string, command: HostCommandName, args: object): Promise<void> {
  if (!active()) return;
  try {
    await hostCommand(command, args);
  } catch (error) {
    fail(name, error);
  }
}

export const setTelecomSpeaker = (callId: string, speaker: boolean): Promise<void> =>
  quietCommand('setTelecomSpeaker', 'set_telecom_speaker', { callId, speaker });
export const setTelecomMuted = (callId: string, muted: boolean): Promise<void> =>
  quietCommand('setTelecomMuted', 'set_telecom_muted', { callId, muted });
