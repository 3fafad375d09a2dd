// Which tile shows a camera and which a shared screen, from the session and the streams' tracks.
import type { User } from '../core/model';
import type { ActiveCall, VideoSource } from './session';

const SCREEN_LABEL_WORDS = ['screen', 'display', 'window', 'monitor', 'web-contents', 'canvas'];

const liveVideoTracks = (stream: MediaStream | null | undefined): MediaStreamTrack[] =>
  stream?.getVideoTracks().filter((t) => t.readyState === 'live' && t.enabled) ?? [];

export const hasLiveVideo = (stream: MediaStream | null | undefined): boolean => liveVideoTracks(stream).length > 0;

export function looksLikeScreenTrack(track: MediaStreamTrack): boolean {
  const label = track.label.toLowerCase();
  return SCREEN_LABEL_WORDS.some((word) => label.includes(word));
}

export function guessVideoSource(stream: MediaStream | null | undefined): VideoSource {
  const tracks = liveVideoTracks(stream);
  if (tracks.length === 0) return null;
  return tracks.some(looksLikeScreenTrack) ? 'screen' : 'camera';
}

export function resolveVideoSource(
  session: ActiveCall | null,
  userId: string,
  localUserId: string,
  stream: MediaStream | null | undefined,
): VideoSource {
  if (!session) return null;
  if (userId === localUserId) return session.videoSource ?? null;
  const sources = session.remoteVideoSources ?? {};
  const entry = sources[userId];
  if (entry === 'camera' || entry === 'screen') return entry;
  if (userId in sources && entry === null) return guessVideoSource(stream);
  if (userId === session.peer.id && session.remoteVideoSource) return session.remoteVideoSource;
  return guessVideoSource(stream);
}

export function showsCameraTile(session: ActiveCall | null, user: User, stream: MediaStream | null | undefined, localUserId: string): boolean {
  return resolveVideoSource(session, user.id, localUserId, stream) === 'camera' && hasLiveVideo(stream);
}

export function screenShareStreamOf(
  session: ActiveCall | null,
  user: User,
  stream: MediaStream | null | undefined,
  localUserId: string,
): MediaStream | null {
  if (!stream || resolveVideoSource(session, user.id, localUserId, stream) !== 'screen') return null;
  const tracks = liveVideoTracks(stream);
  const screens = tracks.filter(looksLikeScreenTrack);
  return new MediaStream(screens.length > 0 ? screens : tracks);
}

export function screenShareTiles(
  session: ActiveCall | null,
  users: readonly User[],
  streamOf: (user: User) => MediaStream | null | undefined,
  localUserId: string,
): { user: User; stream: MediaStream }[] {
  const tiles: { user: User; stream: MediaStream }[] = [];
  for (const user of users) {
    const stream = screenShareStreamOf(session, user, streamOf(user), localUserId);
    if (stream && hasLiveVideo(stream)) tiles.push({ user, stream });
  }
  return tiles;
}

export function orderWithFocus<T extends { id: string }>(users: readonly T[], focusId: string | null | undefined, first: boolean): readonly T[] {
  const focused = users.find((u) => u.id === focusId);
  if (!focusId || users.length < 2 || !focused) return users;
  const rest = users.filter((u) => u !== focused);
  return first ? [focused, ...rest] : [...rest, focused];
}

export function withRemoteVideoSource(session: ActiveCall, userId: string, source: VideoSource | undefined): ActiveCall {
  if (source === undefined) return session;
  return {
    ...session,
    remoteVideoSources: { ...session.remoteVideoSources, [userId]: source },
    remoteVideoSource: userId === session.peer.id ? source : (session.remoteVideoSource ?? null),
  };
}

export function containsUserId(userId: string, ids: readonly string[]): boolean {
  const key = userId.trim().toLowerCase();
  return ids.some((id) => id.trim().toLowerCase() === key);
}
