// The embedded hosted conference: its external API script, loaded only from a domain the build allows,
// the API object's options, commands and events, and the participants it reports.
import { logCallEngine } from '../../core/platform';

/** Domains whose external API script the page may run; empty in every shipped build. */
const ALLOWED_DOMAINS: readonly string[] = (import.meta.env.VITE_KORVALLIN_HOSTED_CONFERENCE_DOMAINS ?? '')
  .split(',')
  .map((d: string) => d.trim().toLowerCase())
  .filter((d: string) => d !== '');

export type HostedEvent =
  | 'connected'
  | 'disconnected'
  | 'participantJoined'
  | 'participantLeft'
  | 'microphoneChanged'
  | 'cameraChanged'
  | 'screenShareChanged'
  | 'dominantSpeakerChanged'
  | 'connectionQualityChanged'
  | 'reconnecting'
  | 'reconnected';

export type HostedHandler = (event: HostedEvent, data: unknown) => void;

export interface HostedParticipant {
  readonly id: string;
  displayName: string;
  audioMuted: boolean;
  videoMuted: boolean;
  sharingScreen: boolean;
}

interface ExternalApi {
  executeCommand(command: string, ...args: unknown[]): void;
  addListener(event: string, listener: (data: unknown) => void): void;
  removeListener(event: string, listener: (data: unknown) => void): void;
  dispose(): void;
  isAudioMuted?(): Promise<boolean>;
  isVideoMuted?(): Promise<boolean>;
}

type ExternalApiConstructor = new (domain: string, options: Record<string, unknown>) => ExternalApi;

export interface HostedJoinOptions {
  readonly domain: string;
  readonly room: string;
  readonly jwt: string;
  readonly displayName: string;
  readonly parentNode: HTMLElement;
  readonly startWithAudioMuted: boolean;
  readonly startWithVideoMuted?: boolean;
}

export const logHosted = (message: string, detail?: unknown): void => logCallEngine(`[JITSI] ${message}`, detail);

const bareDomain = (domain: string): string => domain.trim().replace(/^[a-z]+:\/\//i, '').replace(/\/+$/, '').toLowerCase();

const apiConstructor = (): ExternalApiConstructor | undefined =>
  (globalThis as unknown as { JitsiMeetExternalAPI?: ExternalApiConstructor }).JitsiMeetExternalAPI;

let loadedDomain = '';

/** Adds the external API script of an allowed domain once; a domain off the list never loads. */
export async function loadExternalApi(rawDomain: string, allowed: readonly string[] = ALLOWED_DOMAINS): Promise<void> {
  const domain = bareDomain(rawDomain);
  if (apiConstructor()) {
    if (domain !== loadedDomain) logHosted('external api already loaded from another domain', `domain=${domain}`);
    return;
  }
  if (!domain || !allowed.includes(domain)) {
    logHosted('external api domain not allowed', `domain=${domain || 'none'}`);
    throw new Error('jitsi_external_api_load_failed');
  }
  await new Promise<void>((resolve, reject) => {
    const script = document.createElement('script');
    script.src = `https://${domain}/external_api.js`;
    script.async = true;
    script.onload = () => resolve();
    script.onerror = () => reject(new Error('jitsi_external_api_load_failed'));
    document.head.append(script);
  });
  if (!apiConstructor()) throw new Error('jitsi_external_api_missing');
  loadedDomain = domain;
}

export function conferenceOptions(options: HostedJoinOptions): Record<string, unknown> {
  return {
    roomName: options.room,
    parentNode: options.parentNode,
    jwt: options.jwt,
    userInfo: { displayName: options.displayName },
    configOverwrite: {
      prejoinPageEnabled: false,
      prejoinConfig: { enabled: false },
      disableDeepLinking: true,
      enableWelcomePage: false,
      enableClosePage: false,
      disableInviteFunctions: true,
      hideConferenceSubject: true,
      subject: 'TARNIVElkos',
      startWithAudioMuted: options.startWithAudioMuted,
      startWithVideoMuted: options.startWithVideoMuted !== false,
      toolbarButtons: ['microphone', 'camera', 'desktop', 'fullscreen', 'hangup', 'tileview', 'settings', 'select-background', 'videoquality', 'filmstrip'],
      analytics: { disabled: true },
      disabledSounds: [],
      disableThirdPartyRequests: true,
    },
    interfaceConfigOverwrite: {
      SHOW_JITSI_WATERMARK: false,
      SHOW_WATERMARK_FOR_GUESTS: false,
      SHOW_BRAND_WATERMARK: false,
      SHOW_POWERED_BY: false,
      DISABLE_JOIN_LEAVE_NOTIFICATIONS: false,
      TOOLBAR_ALWAYS_VISIBLE: true,
      DEFAULT_BACKGROUND: '#0f1419',
    },
  };
}

const EVENT_MAP: readonly [string, HostedEvent | ((data: unknown) => HostedEvent)][] = [
  ['videoConferenceJoined', 'connected'],
  ['videoConferenceLeft', 'disconnected'],
  ['readyToClose', 'disconnected'],
  ['participantJoined', 'participantJoined'],
  ['participantLeft', 'participantLeft'],
  ['audioMuteStatusChanged', 'microphoneChanged'],
  ['videoMuteStatusChanged', 'cameraChanged'],
  ['screenSharingStatusChanged', 'screenShareChanged'],
  ['dominantSpeakerChanged', 'dominantSpeakerChanged'],
  ['connectionQualityChanged', 'connectionQualityChanged'],
  ['conferenceConnectionStateChanged', (data) => (JSON.stringify(data ?? '').toLowerCase().includes('reconnect') ? 'reconnecting' : 'reconnected')],
];

const field = (data: unknown, key: string): unknown => (data && typeof data === 'object' ? (data as Record<string, unknown>)[key] : undefined);

/** The one conference client of the page ("jitsi"). */
export function createHostedClient() {
  let external: ExternalApi | null = null;
  const handlers = new Set<HostedHandler>();
  const participants = new Map<string, HostedParticipant>();
  const bound: [string, (data: unknown) => void][] = [];

  const emit = (event: HostedEvent, data: unknown = null) => {
    for (const handler of handlers) {
      try {
        handler(event, data);
      } catch {
        // a failing handler never stops the others
      }
    }
  };

  const track = (event: HostedEvent, data: unknown) => {
    const id = String(field(data, 'id') ?? '');
    if (event === 'participantJoined' && id) {
      participants.set(id, { id, displayName: String(field(data, 'displayName') ?? ''), audioMuted: false, videoMuted: true, sharingScreen: false });
    }
    if (event === 'participantLeft' && id) participants.delete(id);
  };

  function destroy(): void {
    for (const [event, listener] of bound.splice(0)) {
      try {
        external?.removeListener(event, listener);
      } catch {
        // the API object may already be gone
      }
    }
    try {
      external?.dispose();
    } catch {
      // disposal failures are of no use to anyone
    }
    external = null;
    participants.clear();
  }

  async function mutedState(ask: (() => Promise<boolean>) | undefined): Promise<boolean | null> {
    try {
      return ask ? await ask() : null;
    } catch {
      return null;
    }
  }

  return {
    name: 'jitsi' as const,
    initialize: (): void => undefined,
    subscribe(handler: HostedHandler): () => void {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    async joinCall(options: HostedJoinOptions): Promise<void> {
      destroy();
      await loadExternalApi(options.domain);
      emit('connected', { phase: 'script' });
      const Api = apiConstructor();
      if (!Api) throw new Error('jitsi_external_api_missing');
      external = new Api(bareDomain(options.domain), conferenceOptions(options));
      for (const [source, target] of EVENT_MAP) {
        const listener = (data: unknown) => {
          const event = typeof target === 'function' ? target(data) : target;
          track(event, data);
          emit(event, data);
        };
        external.addListener(source, listener);
        bound.push([source, listener]);
      }
    },
    leaveCall(): void {
      try {
        external?.executeCommand('hangup');
      } finally {
        destroy();
      }
    },
    destroy,
    async setMicrophoneEnabled(enabled: boolean): Promise<void> {
      if (!external) return;
      const muted = await mutedState(external.isAudioMuted?.bind(external));
      if (muted === null || muted === enabled) external?.executeCommand('toggleAudio');
    },
    async setCameraEnabled(enabled: boolean): Promise<void> {
      if (!external) return;
      const muted = await mutedState(external.isVideoMuted?.bind(external));
      if (muted === null || muted === enabled) external?.executeCommand('toggleVideo');
    },
    startScreenShare: (): void => external?.executeCommand('toggleShareScreen'),
    stopScreenShare: (): void => external?.executeCommand('toggleShareScreen'),
    selectMicrophone: (id: string): void => external?.executeCommand('setAudioInputDevice', id),
    selectCamera: (id: string): void => external?.executeCommand('setVideoInputDevice', id),
    selectOutputDevice: (id: string): void => external?.executeCommand('setAudioOutputDevice', id),
    getParticipants: (): HostedParticipant[] => [...participants.values()],
  };
}

export type HostedClient = ReturnType<typeof createHostedClient>;
