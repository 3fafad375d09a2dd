// The application-wide music player: one store describes the current track and one hidden audio element plays
// it, so starting another track always replaces the previous one and playback survives moving between screens.
import { derived, get, writable, type Readable } from 'svelte/store';
import { absoluteMediaUrl, isAndroid, resolveMediaUrl } from '../core/platform';
import { currentUser, isSettingsRoute, route, type RouteEntry } from '../core/session';
import { loadCachedProfileAppearance, uploadPath } from '../core/settings';
import type { ProfileMusic } from './profileMusic';

export type MusicSource = { readonly kind: 'profile' } | { readonly kind: 'chat'; readonly chatId: string };

export interface NowPlaying {
  readonly music: ProfileMusic;
  readonly profileUserId: string;
  readonly source: MusicSource;
  readonly playing: boolean;
  readonly progress: number;
  readonly currentTime: number;
  readonly duration: number;
}

export type MusicPlacement = 'rail' | 'chats' | 'chat' | 'floating' | 'hidden';

export const AUDIO_ELEMENT_ID = 'korvallin-bg-audio';
/** What a track without audio shows while "playing". */
const DISPLAY_ONLY_PROGRESS = 36;

const nowPlayingStore = writable<NowPlaying | null>(null);
const volumeStore = writable(1);
export const nowPlaying: Readable<NowPlaying | null> = { subscribe: nowPlayingStore.subscribe };
export const musicVolume: Readable<number> = { subscribe: volumeStore.subscribe };

export const musicTrackKey = (music: ProfileMusic, ownerId: string) => `${ownerId}:${uploadPath(music.audioUrl ?? '')}:${music.title}`;

export function isSameTrack(music: ProfileMusic, ownerId: string): boolean {
  const current = get(nowPlayingStore);
  return current !== null && musicTrackKey(current.music, current.profileUserId) === musicTrackKey(music, ownerId);
}

/** Whether the current track plays this file (compared in uploads form). */
export function isNowPlayingAudio(current: NowPlaying | null, url: string): boolean {
  const path = uploadPath(url);
  return current !== null && path !== '' && uploadPath(current.music.audioUrl ?? '') === path;
}

async function profileAvatarFor(ownerId: string): Promise<string> {
  if (ownerId === '') return '';
  const me = get(currentUser);
  if (me && me.id === ownerId && (me.avatar_url ?? '').trim() !== '') return me.avatar_url!.trim();
  try {
    const cached = await loadCachedProfileAppearance(ownerId);
    return typeof cached?.avatar_url === 'string' ? cached.avatar_url.trim() : '';
  } catch {
    return '';
  }
}

/** The absolute cover of a track: its own, else its owner's avatar; empty without either. */
/** The cover of what plays: its own picture, else its owner's avatar; empty while nothing plays. */
export const nowPlayingCover = (playing: NowPlaying | null): Promise<string> | string =>
  playing ? resolveMusicCover(playing.music, playing.profileUserId) : '';

export async function resolveMusicCover(music: ProfileMusic, ownerId: string): Promise<string> {
  const cover = (music.coverUrl ?? '').trim() || (await profileAvatarFor(ownerId));
  return cover === '' ? '' : absoluteMediaUrl(cover);
}

// The element and what it was made for.
let element: HTMLAudioElement | null = null;
let elementKey = '';
let internalPause = false;
let sessionHandlers = false;

function patch(change: Partial<NowPlaying>): void {
  const current = get(nowPlayingStore);
  if (!current) return;
  nowPlayingStore.set({ ...current, ...change });
  updateMediaSession();
}

function refreshProgress(): void {
  if (!element) return;
  const duration = Number.isFinite(element.duration) && element.duration > 0 ? element.duration : 0;
  const currentTime = Number.isFinite(element.currentTime) ? element.currentTime : 0;
  patch({ duration, currentTime, progress: duration > 0 ? Math.min(100, (currentTime / duration) * 100) : 0 });
}

const listeners: Record<string, () => void> = {
  timeupdate: refreshProgress,
  ended: () => patch({ playing: false, progress: 0, currentTime: 0 }),
  pause: () => {
    if (internalPause || !element) return;
    const atEnd = Number.isFinite(element.duration) && element.currentTime >= element.duration;
    if (!atEnd) patch({ playing: false });
  },
  loadedmetadata: () => {
    if (element && Number.isFinite(element.duration) && element.duration > 0) patch({ duration: element.duration });
  },
};

function pauseElement(): void {
  if (!element) return;
  internalPause = true;
  try {
    element.pause();
  } finally {
    internalPause = false;
  }
}

function teardown(): void {
  if (element) {
    pauseElement();
    for (const [event, run] of Object.entries(listeners)) element.removeEventListener(event, run);
    element.remove();
  }
  element = null;
  elementKey = '';
}

function ensureElement(music: ProfileMusic, ownerId: string): HTMLAudioElement | null {
  if (!music.audioUrl) return null;
  const key = musicTrackKey(music, ownerId);
  if (element && elementKey === key) return element;
  teardown();
  const audio = document.createElement('audio');
  audio.id = AUDIO_ELEMENT_ID;
  audio.setAttribute('playsinline', '');
  audio.setAttribute('webkit-playsinline', '');
  audio.preload = 'auto';
  audio.volume = get(volumeStore);
  audio.style.cssText = 'position:fixed;width:0;height:0;opacity:0;pointer-events:none;';
  audio.src = absoluteMediaUrl(music.audioUrl);
  for (const [event, run] of Object.entries(listeners)) audio.addEventListener(event, run);
  document.body.appendChild(audio);
  element = audio;
  elementKey = key;
  return audio;
}

async function tryPlay(audio: HTMLAudioElement, music: ProfileMusic): Promise<boolean> {
  try {
    await audio.play();
    return true;
  } catch {
    try {
      const resolved = await resolveMediaUrl(absoluteMediaUrl(music.audioUrl ?? ''));
      if (!resolved || resolved === audio.src) return false;
      audio.src = resolved;
      await audio.play();
      return true;
    } catch {
      return false;
    }
  }
}

export async function playProfileMusic(music: ProfileMusic, ownerId: string, source: MusicSource = { kind: 'profile' }): Promise<void> {
  const cover = (music.coverUrl ?? '').trim() || (await profileAvatarFor(ownerId));
  const prepared: ProfileMusic = {
    title: music.title,
    artist: music.artist,
    ...(cover ? { coverUrl: uploadPath(cover) } : {}),
    ...(music.audioUrl ? { audioUrl: uploadPath(music.audioUrl) } : {}),
  };
  const current = get(nowPlayingStore);
  if (isSameTrack(prepared, ownerId) && current) {
    if (current.playing) pauseMusic();
    else await resumeMusic();
    return;
  }
  teardown();
  nowPlayingStore.set({ music: prepared, profileUserId: ownerId, source, playing: false, progress: 0, currentTime: 0, duration: 0 });
  updateMediaSession();
  if (!prepared.audioUrl) {
    patch({ playing: true, progress: DISPLAY_ONLY_PROGRESS });
    return;
  }
  const audio = ensureElement(prepared, ownerId);
  if (audio && (await tryPlay(audio, prepared))) {
    if (element !== audio) return;
    patch({ playing: true });
    refreshProgress();
  } else if (element === audio) {
    patch({ playing: false, progress: 0, currentTime: 0 });
  }
}

export function pauseMusic(): void {
  const current = get(nowPlayingStore);
  if (!current?.playing) return;
  if (!current.music.audioUrl) {
    patch({ playing: false, progress: 0 });
    return;
  }
  ensureElement(current.music, current.profileUserId);
  pauseElement();
  patch({ playing: false });
}

export async function resumeMusic(): Promise<void> {
  const current = get(nowPlayingStore);
  if (!current) return;
  if (!current.music.audioUrl) {
    patch({ playing: true, progress: DISPLAY_ONLY_PROGRESS });
    return;
  }
  const audio = ensureElement(current.music, current.profileUserId);
  if (audio && (await tryPlay(audio, current.music))) {
    patch({ playing: true });
    refreshProgress();
  } else {
    patch({ playing: false });
  }
}

export async function toggleMusic(): Promise<void> {
  const current = get(nowPlayingStore);
  if (!current) return;
  if (!current.music.audioUrl) {
    patch({ playing: !current.playing, progress: current.playing ? 0 : DISPLAY_ONLY_PROGRESS });
    return;
  }
  if (current.playing) pauseMusic();
  else await resumeMusic();
}

export function seekMusic(percent: number): void {
  if (!element || !Number.isFinite(element.duration) || element.duration <= 0) return;
  element.currentTime = (Math.min(100, Math.max(0, percent)) / 100) * element.duration;
  refreshProgress();
}

export function setMusicVolume(volume: number): void {
  const v = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 0));
  volumeStore.set(v);
  if (element) element.volume = v;
}

export function stopMusic(): void {
  teardown();
  nowPlayingStore.set(null);
  updateMediaSession();
}

function updateMediaSession(): void {
  if (typeof navigator === 'undefined' || !('mediaSession' in navigator)) return;
  const session = navigator.mediaSession;
  const current = get(nowPlayingStore);
  try {
    if (!current) {
      session.metadata = null;
      session.playbackState = 'none';
      return;
    }
    if (!sessionHandlers) {
      sessionHandlers = true;
      session.setActionHandler('play', () => void resumeMusic());
      session.setActionHandler('pause', () => pauseMusic());
      session.setActionHandler('stop', () => stopMusic());
      session.setActionHandler('seekto', (details) => {
        if (!element || details.seekTime === undefined) return;
        element.currentTime = details.seekTime;
        refreshProgress();
      });
    }
    const cover = current.music.coverUrl ? absoluteMediaUrl(current.music.coverUrl) : '';
    session.metadata = new MediaMetadata({
      title: current.music.title || 'Трек',
      artist: current.music.artist || 'Korvallin',
      album: 'Korvallin',
      artwork: cover ? [{ src: cover, sizes: '512x512', type: 'image/png' }] : [],
    });
    session.playbackState = current.playing ? 'playing' : 'paused';
    if (element && Number.isFinite(element.duration) && element.duration > 0) {
      session.setPositionState({ duration: element.duration, playbackRate: element.playbackRate, position: Math.min(current.currentTime, element.duration) });
    }
  } catch {
    // the platform refused: the controls simply stay as they were
  }
}

/** Where the now-playing widgets show for this screen. */
export function musicPlacement(current: NowPlaying | null, where: RouteEntry, desktop: boolean, userId: string): MusicPlacement {
  if (!current) return 'hidden';
  if (desktop) return 'rail';
  if (isSettingsRoute(where)) return 'hidden';
  const source = current.source;
  if (source.kind === 'chat' && where.name === 'chat' && where.chatId === source.chatId) return 'hidden';
  if (source.kind === 'profile') {
    const own = current.profileUserId !== '' && current.profileUserId === userId;
    if (own && where.name === 'profile') return 'hidden';
    if (where.name === 'user-profile' && where.userId === current.profileUserId) return 'hidden';
  }
  if (where.name === 'chats') return 'chats';
  if (where.name === 'chat') return 'chat';
  return 'floating';
}

export const musicWidgetVisible: Readable<MusicPlacement> = derived([nowPlayingStore, route, currentUser], ([current, where, user]) =>
  musicPlacement(current, where, !isAndroid(), user?.id ?? ''),
);
