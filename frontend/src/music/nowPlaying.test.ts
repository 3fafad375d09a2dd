// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AUDIO_ELEMENT_ID,
  musicPlacement,
  musicVolume,
  nowPlaying,
  playProfileMusic,
  seekMusic,
  setMusicVolume,
  stopMusic,
  toggleMusic,
  type NowPlaying,
} from './nowPlaying';

// jsdom plays nothing: the element's play and pause stand in for the browser's, with its events.
let refusePlay = false;
beforeEach(() => {
  refusePlay = false;
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function (this: HTMLMediaElement) {
    if (refusePlay) return Promise.reject(new Error('NotAllowedError'));
    Object.defineProperty(this, 'paused', { value: false, configurable: true });
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(function (this: HTMLMediaElement) {
    Object.defineProperty(this, 'paused', { value: true, configurable: true });
    this.dispatchEvent(new Event('pause'));
  });
});
afterEach(() => stopMusic());

const track = (title: string, audio?: string) => ({ title, artist: '', ...(audio ? { audioUrl: audio } : {}) });
const elements = () => document.querySelectorAll(`#${AUDIO_ELEMENT_ID}`);

describe('now-playing engine', () => {
  it('plays one element at a time: another track replaces it, the same track toggles', async () => {
    await playProfileMusic(track('A', '/uploads/a/a.mp3'), 'u1');
    expect(elements()).toHaveLength(1);
    const first = elements()[0] as HTMLAudioElement;
    expect(get(nowPlaying)?.playing).toBe(true);

    await playProfileMusic(track('B', '/uploads/b/b.mp3'), 'u2', { kind: 'chat', chatId: 'c1' });
    expect(elements()).toHaveLength(1);
    expect(elements()[0]).not.toBe(first);
    expect(first.isConnected).toBe(false);
    expect(get(nowPlaying)?.music.title).toBe('B');

    await playProfileMusic(track('B', '/uploads/b/b.mp3'), 'u2');
    expect(get(nowPlaying)?.playing).toBe(false);
    await playProfileMusic(track('B', '/uploads/b/b.mp3'), 'u2');
    expect(get(nowPlaying)?.playing).toBe(true);
    expect(get(nowPlaying)?.source).toEqual({ kind: 'chat', chatId: 'c1' });
  });

  it('shows a track without audio at 36 % and toggles it between 36 and 0', async () => {
    await playProfileMusic(track('Display'), 'u1');
    expect(elements()).toHaveLength(0);
    expect(get(nowPlaying)).toMatchObject({ playing: true, progress: 36 });
    await toggleMusic();
    expect(get(nowPlaying)).toMatchObject({ playing: false, progress: 0 });
    await toggleMusic();
    expect(get(nowPlaying)).toMatchObject({ playing: true, progress: 36 });
  });

  it('leaves a refused start set but paused, and the end rewinds to 0 keeping the track', async () => {
    refusePlay = true;
    await playProfileMusic(track('A', '/uploads/a/a.mp3'), 'u1');
    expect(get(nowPlaying)).toMatchObject({ playing: false, progress: 0 });
    refusePlay = false;
    await toggleMusic();
    expect(get(nowPlaying)?.playing).toBe(true);
    elements()[0].dispatchEvent(new Event('ended'));
    expect(get(nowPlaying)).toMatchObject({ playing: false, progress: 0, currentTime: 0 });
    expect(get(nowPlaying)?.music.title).toBe('A');
  });

  it('a pause the system makes shows as paused', async () => {
    await playProfileMusic(track('A', '/uploads/a/a.mp3'), 'u1');
    const audio = elements()[0] as HTMLAudioElement;
    Object.defineProperty(audio, 'duration', { value: 100, configurable: true });
    audio.dispatchEvent(new Event('pause'));
    expect(get(nowPlaying)?.playing).toBe(false);
  });

  it('seeks only once the duration is known, and clamps the volume', async () => {
    await playProfileMusic(track('A', '/uploads/a/a.mp3'), 'u1');
    const audio = elements()[0] as HTMLAudioElement;
    seekMusic(50);
    expect(audio.currentTime).toBe(0);
    Object.defineProperty(audio, 'duration', { value: 200, configurable: true });
    seekMusic(150);
    expect(audio.currentTime).toBe(200);
    expect(get(nowPlaying)?.progress).toBe(100);
    setMusicVolume(1.5);
    expect(get(musicVolume)).toBe(1);
    setMusicVolume(-1);
    expect(get(musicVolume)).toBe(0);
    expect(audio.volume).toBe(0);
    setMusicVolume(1);
  });
});

describe('music placement', () => {
  const playing = (source: NowPlaying['source'], owner = 'owner'): NowPlaying => ({
    music: { title: 'T', artist: '' },
    profileUserId: owner,
    source,
    playing: true,
    progress: 0,
    currentTime: 0,
    duration: 0,
  });
  const fromChat = playing({ kind: 'chat', chatId: 'c1' });
  const fromProfile = playing({ kind: 'profile' });
  const fromOwn = playing({ kind: 'profile' }, 'me');

  it.each([
    ['nothing plays', null, { name: 'chats' }, false, 'hidden'],
    ['desktop, anywhere', fromChat, { name: 'settings-calls' }, true, 'rail'],
    ['chat list', fromChat, { name: 'chats' }, false, 'chats'],
    ['another chat', fromChat, { name: 'chat', chatId: 'c2' }, false, 'chat'],
    ['its own chat', fromChat, { name: 'chat', chatId: 'c1' }, false, 'hidden'],
    ['settings', fromProfile, { name: 'settings-interface' }, false, 'hidden'],
    ["the owner's profile", fromProfile, { name: 'user-profile', userId: 'owner' }, false, 'hidden'],
    ["someone else's profile", fromProfile, { name: 'user-profile', userId: 'x' }, false, 'floating'],
    ['own track on own profile', fromOwn, { name: 'profile' }, false, 'hidden'],
    ['own profile, other track', fromProfile, { name: 'profile' }, false, 'floating'],
  ] as const)('%s', (_, current, where, desktop, placement) => {
    expect(musicPlacement(current, where, desktop, 'me')).toBe(placement);
  });
});
