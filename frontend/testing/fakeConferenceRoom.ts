// A scripted conference room in the SDK's place: connects as told, records what the call asks of it,
// and plays remote participants that publish, mute and leave.
import { vi } from 'vitest';
import type { ConferenceRoom } from '../src/calls/conference/livekitSdk';

type Listener = (...args: unknown[]) => void;

export class FakeMediaStreamTrack extends EventTarget {
  readyState: MediaStreamTrackState = 'live';
  enabled = true;
  constructor(
    readonly kind: 'audio' | 'video',
    readonly id = `${kind}-${Math.random().toString(36).slice(2, 8)}`,
  ) {
    super();
  }
  stop(): void {
    this.readyState = 'ended';
  }
  getSettings(): MediaTrackSettings {
    return { deviceId: 'mic-1' };
  }
}

export class FakeMediaStream {
  constructor(private readonly tracks: FakeMediaStreamTrack[] = []) {}
  getTracks = () => this.tracks;
  getAudioTracks = () => this.tracks.filter((t) => t.kind === 'audio');
  getVideoTracks = () => this.tracks.filter((t) => t.kind === 'video');
  addTrack = (t: FakeMediaStreamTrack) => this.tracks.push(t);
  removeTrack = (t: FakeMediaStreamTrack) => this.tracks.splice(this.tracks.indexOf(t), 1);
}

export function statsReport(entries: Record<string, unknown>[]): RTCStatsReport {
  return new Map(entries.map((e, i) => [`s${i}`, e])) as unknown as RTCStatsReport;
}

export type FakeAudioElement = HTMLAudioElement & { play: ReturnType<typeof vi.fn<() => Promise<void>>> };

export function fakeRemoteTrack(kind: 'audio' | 'video', source: string, inboundBytes = 0) {
  const track = {
    kind,
    source,
    sid: `TR_${source}`,
    mediaStreamTrack: new FakeMediaStreamTrack(kind),
    attachedElements: [] as HTMLMediaElement[],
    attach(element?: HTMLMediaElement) {
      const el = (element ?? document.createElement('audio')) as FakeAudioElement;
      el.play = vi.fn(async () => undefined);
      el.pause = vi.fn();
      track.attachedElements.push(el);
      return el;
    },
    detach() {
      return track.attachedElements.splice(0);
    },
    setVolume: vi.fn(),
    getRTCStatsReport: vi.fn(async () => statsReport([{ type: 'inbound-rtp', kind: 'audio', bytesReceived: inboundBytes }])),
  };
  return track;
}

export type FakeRemoteTrack = ReturnType<typeof fakeRemoteTrack>;

export function fakePublication(track: FakeRemoteTrack | null, kind: 'audio' | 'video', source: string) {
  return {
    kind,
    source,
    trackSid: `TR_${source}`,
    track,
    isMuted: false,
    isDesired: true,
    isSubscribed: track !== null,
    isEnabled: true,
    setSubscribed: vi.fn(),
    setEnabled: vi.fn(),
    setVideoQuality: vi.fn(),
  };
}

export function fakeParticipant(identity: string) {
  const listeners = new Map<string, Listener[]>();
  return {
    identity,
    isSpeaking: false,
    trackPublications: new Map<string, ReturnType<typeof fakePublication>>(),
    on: vi.fn((event: string, l: Listener) => listeners.set(event, [...(listeners.get(event) ?? []), l])),
    off: vi.fn(),
    emit: (event: string, ...args: unknown[]) => listeners.get(event)?.forEach((l) => l(...args)),
  };
}

export type FakeParticipant = ReturnType<typeof fakeParticipant>;

export interface ConnectScript {
  (attempt: number): Promise<void>;
}

export class FakeConferenceRoom {
  static created: FakeConferenceRoom[] = [];
  static nextConnect: ConnectScript = async () => undefined;
  static outboundBytes = 100;

  readonly listeners = new Map<string, Listener[]>();
  readonly remoteParticipants = new Map<string, FakeParticipant>();
  readonly options: { audioCaptureDefaults?: unknown };
  connectAttempts = 0;
  readonly connect = vi.fn(async () => {
    this.connectAttempts += 1;
    await FakeConferenceRoom.nextConnect(this.connectAttempts);
  });
  readonly prepareConnection = vi.fn(async () => undefined);
  readonly disconnect = vi.fn(async () => undefined);
  readonly startAudio = vi.fn(async () => undefined);
  readonly switchActiveDevice = vi.fn(async () => true);
  readonly localParticipant = fakeLocalParticipant();

  constructor(options: unknown) {
    this.options = { ...(options as object) };
    FakeConferenceRoom.created.push(this);
  }

  on(event: string, listener: Listener): this {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
    return this;
  }

  emit(event: string, ...args: unknown[]): void {
    this.listeners.get(event)?.forEach((l) => l(...args));
  }

  /** A peer already in the room with a published microphone. */
  addPeer(identity: string, inboundBytes = 0): { participant: FakeParticipant; mic: FakeRemoteTrack } {
    const participant = fakeParticipant(identity);
    const mic = fakeRemoteTrack('audio', 'microphone', inboundBytes);
    participant.trackPublications.set(mic.sid, fakePublication(mic, 'audio', 'microphone'));
    this.remoteParticipants.set(identity, participant);
    return { participant, mic };
  }

  static reset(): void {
    FakeConferenceRoom.created = [];
    FakeConferenceRoom.nextConnect = async () => undefined;
    FakeConferenceRoom.outboundBytes = 100;
  }

  asRoom(): ConferenceRoom {
    return this as unknown as ConferenceRoom;
  }
}

function fakeLocalParticipant() {
  const publications = new Map<string, Record<string, unknown>>();
  const publish = (track: FakeMediaStreamTrack, options: { source?: string } = {}) => {
    const source = options.source ?? 'unknown';
    const publication = {
      kind: track.kind,
      source,
      isMuted: false,
      track: {
        mediaStreamTrack: track,
        getRTCStatsReport: async () =>
          statsReport([{ type: 'outbound-rtp', kind: 'audio', bytesSent: FakeConferenceRoom.outboundBytes }]),
      },
      mute: vi.fn(async () => {
        publication.isMuted = true;
      }),
      unmute: vi.fn(async () => {
        publication.isMuted = false;
      }),
    };
    publications.set(`${source}-${track.id}`, publication);
    return publication;
  };
  const participant = {
    identity: 'me',
    trackPublications: publications,
    get audioTrackPublications() {
      return new Map([...publications].filter(([, p]) => p.kind === 'audio'));
    },
    publishTrack: vi.fn(async (track: FakeMediaStreamTrack, options?: { source?: string }) => publish(track, options)),
    unpublishTrack: vi.fn(async (track: unknown) => {
      for (const [key, p] of publications) if (p.track === track) publications.delete(key);
    }),
    getTrackPublication: (source: string) => [...publications.values()].find((p) => p.source === source),
    setMicrophoneEnabled: vi.fn(async () => undefined),
    setCameraEnabled: vi.fn(async (on: boolean) => {
      for (const [key, p] of publications) if (p.source === 'camera') publications.delete(key);
      return on ? publish(new FakeMediaStreamTrack('video'), { source: 'camera' }) : undefined;
    }),
    setScreenShareEnabled: vi.fn(async (on: boolean) => {
      for (const [key, p] of publications) if (p.source === 'screen_share') publications.delete(key);
      return on ? publish(new FakeMediaStreamTrack('video'), { source: 'screen_share' }) : undefined;
    }),
    isCameraEnabled: false,
    isScreenShareEnabled: false,
  };
  return participant;
}
