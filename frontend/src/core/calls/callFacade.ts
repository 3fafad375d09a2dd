// The calls front end as the core services see it: installed by the calls feature at start.
// Until then the core answers as a page without calls: nothing rings, nothing is active, starting fails.
import { derived, readable, writable, type Readable } from 'svelte/store';
import { hasMediaCapture, isSecureMediaContextDefault, logUserActionDefault } from './userActions';

export interface CallSessionView {
  readonly id: string;
  readonly state: string;
  readonly isGroup?: boolean;
  readonly groupChatId?: string;
  readonly title?: string;
  readonly peer?: { readonly id: string; readonly username?: string };
}

export interface MicrophoneCheck {
  readonly ok: boolean;
  readonly step?: string;
  readonly reason?: string;
}

export interface CallFacade {
  handleCallSignal(type: string, payload: unknown): Promise<void>;
  applyCallStateEvent(payload: unknown, source: 'ws'): void;
  refreshGroupCallPresenceForActiveChat(): Promise<void>;
  hasActiveCall(): boolean;
  loadWebrtcConfig(): Promise<unknown>;
  setupTelecom(): Promise<boolean>;
  callSession(): CallSessionView | null;
  acceptCall(): Promise<void>;
  rejectCall(): Promise<void>;
  endCall(): Promise<void>;
  stopIncomingCallAlert(callId: string): Promise<void>;
  endTelecomCall(callId: string): Promise<void>;
  handleCallAcceptedOnAnotherDevice(callId: string, deviceId: string): Promise<boolean>;
  ensureMicrophoneForCall(): Promise<MicrophoneCheck>;
  microphoneCheckSummary(result: MicrophoneCheck): string;
  startVoiceCall(callee: Readonly<Record<string, unknown>>): Promise<void>;
  setMicMuted(muted: boolean): Promise<void>;
  /** The stored volume, times each participant's own level, on the remote audio of the call in progress. */
  applyCallVolumes(): void;
  /** The call in progress plays through the stored output device, else the default one. */
  applyCallOutputDevice(): Promise<void>;
  /** A mock call for design and testing: "solo-video" or "group-video". */
  startDevFakeCall(mode: string): Promise<void>;
  stopDevFakeCall(): Promise<void>;
  ensureMediaPermission(): Promise<boolean>;
  ensureCameraPermission(): Promise<boolean>;
  /** Whether the microphone may be used now (asks on Android). */
  checkMicrophonePermission(): Promise<boolean>;
  isSecureMediaContext(): boolean;
  /** One line of what the user did, to the developer log and the host's action files. */
  logUserAction(name: string, fields?: Readonly<Record<string, unknown>>): void;
  startGroupVoiceCall(summary: unknown, members: readonly unknown[]): Promise<void>;
  joinGroupCallFromPresence(chatId: string): Promise<void>;
  restoreCall(): void;
  /** The running call as a store, for screens that follow it. */
  sessionStore: Readable<CallSessionView | null>;
  minimizedStore: Readable<boolean>;
  isActiveCallChat(session: CallSessionView | null, chatId: string, peerId: string | undefined, chatType: string | undefined): boolean;
  isActiveGroupCallChat(session: CallSessionView | null, chatId: string, username?: string, title?: string): boolean;
  isPreviewCallSession(session: CallSessionView | null): boolean;
}

/** What a start answers when no conference server can carry the call. */
export const CALLS_UNAVAILABLE = 'livekit_unavailable';

const unavailable = () => Promise.reject(new Error('call_provider_unavailable'));
const cannotStart = () => Promise.reject(new Error(CALLS_UNAVAILABLE));

const NO_CALLS: CallFacade = {
  handleCallSignal: () => Promise.resolve(),
  applyCallStateEvent: () => undefined,
  refreshGroupCallPresenceForActiveChat: () => Promise.resolve(),
  hasActiveCall: () => false,
  loadWebrtcConfig: () => Promise.resolve(null),
  setupTelecom: () => Promise.resolve(false),
  callSession: () => null,
  acceptCall: unavailable,
  rejectCall: unavailable,
  endCall: unavailable,
  stopIncomingCallAlert: () => Promise.resolve(),
  endTelecomCall: () => Promise.resolve(),
  handleCallAcceptedOnAnotherDevice: () => Promise.resolve(false),
  ensureMicrophoneForCall: () => Promise.resolve({ ok: false, step: 'none', reason: 'calls unavailable' }),
  microphoneCheckSummary: (r) => [`ok=${r.ok}`, `step=${r.step}`, `reason=${r.reason}`].join('\n'),
  startVoiceCall: cannotStart,
  startGroupVoiceCall: cannotStart,
  joinGroupCallFromPresence: cannotStart,
  restoreCall: () => undefined,
  sessionStore: readable(null),
  minimizedStore: readable(false),
  isActiveCallChat: () => false,
  isActiveGroupCallChat: () => false,
  isPreviewCallSession: () => false,
  setMicMuted: () => Promise.resolve(),
  applyCallVolumes: () => undefined,
  applyCallOutputDevice: () => Promise.resolve(),
  startDevFakeCall: unavailable,
  stopDevFakeCall: () => Promise.resolve(),
  // Only the Android host asks for these; everywhere else the page may read what the user picks.
  ensureMediaPermission: () => Promise.resolve(true),
  ensureCameraPermission: () => Promise.resolve(true),
  checkMicrophonePermission: () => Promise.resolve(hasMediaCapture()),
  isSecureMediaContext: isSecureMediaContextDefault,
  logUserAction: logUserActionDefault,
};

let current: CallFacade = NO_CALLS;
// The calls code may arrive after screens subscribed: the stores below switch over when it does.
const installed = writable<CallFacade>(NO_CALLS);

export const calls = (): CallFacade => current;

/** Installs the calls front end; returns the function that takes it out again. */
export function installCallFacade(facade: Partial<CallFacade>): () => void {
  current = { ...NO_CALLS, ...facade };
  installed.set(current);
  return () => {
    current = NO_CALLS;
    installed.set(NO_CALLS);
  };
}

/** The running call and whether its screen is minimised, following whichever facade is installed. */
export const callSession = derived<Readable<CallFacade>, CallSessionView | null>(installed, (f, set) => f.sessionStore.subscribe(set), null);
export const callMinimized = derived<Readable<CallFacade>, boolean>(installed, (f, set) => f.minimizedStore.subscribe(set), false);
