// The only door to the conference client SDK: the room, participant, publication and track operations
// and events the one-to-one conference path uses, typed from the SDK's own declarations.
import {
  ConnectionError,
  ParticipantEvent,
  Room,
  RoomEvent,
  Track,
  TrackEvent,
  VideoQuality,
  type AudioCaptureOptions,
  type LocalParticipant,
  type LocalTrack,
  type LocalTrackPublication,
  type Participant,
  type RemoteParticipant,
  type RemoteTrack,
  type RemoteTrackPublication,
  type RoomConnectOptions,
  type RoomEventCallbacks,
  type RoomOptions,
  type ScreenShareCaptureOptions,
  type TrackPublication,
  type TrackPublishOptions,
  type VideoCaptureOptions,
} from 'livekit-client';

export type {
  AudioCaptureOptions,
  LocalTrack,
  LocalTrackPublication,
  Participant,
  RemoteParticipant,
  RemoteTrack,
  RemoteTrackPublication,
  RoomConnectOptions,
  RoomOptions,
  ScreenShareCaptureOptions,
  TrackPublication,
  TrackPublishOptions,
  VideoCaptureOptions,
};

export const ConferenceEvent = {
  TrackSubscribed: RoomEvent.TrackSubscribed,
  TrackUnsubscribed: RoomEvent.TrackUnsubscribed,
  TrackPublished: RoomEvent.TrackPublished,
  TrackUnpublished: RoomEvent.TrackUnpublished,
  TrackMuted: RoomEvent.TrackMuted,
  TrackUnmuted: RoomEvent.TrackUnmuted,
  TrackSubscriptionFailed: RoomEvent.TrackSubscriptionFailed,
  ParticipantConnected: RoomEvent.ParticipantConnected,
  ParticipantDisconnected: RoomEvent.ParticipantDisconnected,
  LocalTrackPublished: RoomEvent.LocalTrackPublished,
  LocalTrackUnpublished: RoomEvent.LocalTrackUnpublished,
  ActiveSpeakersChanged: RoomEvent.ActiveSpeakersChanged,
  Disconnected: RoomEvent.Disconnected,
  Reconnecting: RoomEvent.Reconnecting,
  Reconnected: RoomEvent.Reconnected,
  AudioPlaybackStatusChanged: RoomEvent.AudioPlaybackStatusChanged,
} as const;

export type ConferenceEventName = (typeof ConferenceEvent)[keyof typeof ConferenceEvent];
export type ConferenceEventCallbacks = Pick<RoomEventCallbacks, ConferenceEventName>;

export const SpeakingChanged = ParticipantEvent.IsSpeakingChanged;

/** A local camera or microphone the SDK opened again on another device after its own one ended. */
export const LocalTrackRestarted = TrackEvent.Restarted;

export const TrackSource = {
  Microphone: Track.Source.Microphone,
  Camera: Track.Source.Camera,
  ScreenShare: Track.Source.ScreenShare,
  ScreenShareAudio: Track.Source.ScreenShareAudio,
} as const;

export const VideoQualityHigh = VideoQuality.HIGH;

/** The local participant as the call uses it. */
export type ConferenceLocalParticipant = Pick<
  LocalParticipant,
  | 'identity'
  | 'trackPublications'
  | 'audioTrackPublications'
  | 'publishTrack'
  | 'unpublishTrack'
  | 'getTrackPublication'
  | 'setMicrophoneEnabled'
  | 'setCameraEnabled'
  | 'setScreenShareEnabled'
  | 'isCameraEnabled'
  | 'isScreenShareEnabled'
>;

/** The room as the call uses it; the SDK's room and the tests' scripted room both fit it. */
export interface ConferenceRoom {
  readonly localParticipant: ConferenceLocalParticipant;
  readonly remoteParticipants: ReadonlyMap<string, RemoteParticipant>;
  readonly options: Pick<Room['options'], 'audioCaptureDefaults'>;
  prepareConnection(url: string, token?: string): Promise<void>;
  connect(url: string, token: string, opts?: RoomConnectOptions): Promise<void>;
  disconnect(stopTracks?: boolean): Promise<void>;
  startAudio(): Promise<void>;
  switchActiveDevice(kind: MediaDeviceKind, deviceId: string, exact?: boolean): Promise<boolean>;
  on<E extends ConferenceEventName>(event: E, listener: ConferenceEventCallbacks[E]): unknown;
}

type RoomFactory = (options: RoomOptions) => ConferenceRoom;

const sdkRoom: RoomFactory = (options) => new Room(options);
let roomFactory: RoomFactory = sdkRoom;

export const createConferenceRoom = (options: RoomOptions): ConferenceRoom => roomFactory(options);

/** Tests put a scripted room in the SDK's place; no argument puts the SDK back. */
export function useConferenceRoomFactory(factory?: RoomFactory): void {
  roomFactory = factory ?? sdkRoom;
}

/** The SDK's connection failure, told apart from every other rejection. */
export const isConferenceConnectionError = (error: unknown): error is Error =>
  error instanceof ConnectionError || (error instanceof Error && error.name === 'ConnectionError');
