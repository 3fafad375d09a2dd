import { describe, expect, it } from 'vitest';
import { musicFromFile, musicFromMessage, profileMusicChanged, readProfileMusic, trackTitleFromFileName, writeProfileMusic } from './profileMusic';

describe('profile music', () => {
  it.each([
    ['song.mp3', 'song'],
    ['  My Song .m4a ', 'My Song'],
    ['.mp3', '.mp3'],
    ['', 'Трек'],
    ['noext', 'noext'],
  ])('titles %j as %j', (name, title) => expect(trackTitleFromFileName(name)).toBe(title));

  it('reads either key spelling, trims, keeps upload paths and rejects wrong shapes', () => {
    const snake = readProfileMusic({ profile_music: { title: ' Тема ', artist: ' А ', audio_url: 'https://x.example/uploads/a/t.mp3', cover_url: '/uploads/b/c.png' } });
    const camel = readProfileMusic({ profile_music: { title: 'Тема', artist: 'А', audioUrl: '/uploads/a/t.mp3', coverUrl: '/uploads/b/c.png' } });
    expect(snake).toEqual({ title: 'Тема', artist: 'А', audioUrl: '/uploads/a/t.mp3', coverUrl: '/uploads/b/c.png' });
    expect(camel).toEqual(snake);
    for (const bad of [null, 'x', [], { profile_music: [] }, { profile_music: 'x' }, { profile_music: { title: '   ' } }, { profile_music: { title: 7 } }]) {
      expect(readProfileMusic(bad)).toBeNull();
    }
  });

  it('writes the track into a copy, keeps other keys and removes it for null', () => {
    const extra = { profile_theme: { color: '#123456' } };
    const written = writeProfileMusic(extra, { title: ' T ', artist: '', audioUrl: '/uploads/a/t.mp3' });
    expect(written).toEqual({ profile_theme: { color: '#123456' }, profile_music: { title: 'T', artist: '', audio_url: '/uploads/a/t.mp3' } });
    expect(extra).toEqual({ profile_theme: { color: '#123456' } });
    expect(writeProfileMusic(written, null)).toEqual({ profile_theme: { color: '#123456' } });
    expect(writeProfileMusic('junk', { title: 'T', artist: 'A' })).toEqual({ profile_music: { title: 'T', artist: 'A' } });
  });

  it('asks before replacing only a different existing track', () => {
    const extra = { profile_music: { title: 'T', artist: 'A', audio_url: '/uploads/a/t.mp3' } };
    expect(profileMusicChanged({}, { title: 'X', artist: '' })).toBe(false);
    expect(profileMusicChanged(extra, { title: 'T', artist: 'A', audioUrl: '/uploads/a/t.mp3' })).toBe(false);
    expect(profileMusicChanged(extra, { title: 'T', artist: 'A', audioUrl: '/uploads/a/other.mp3' })).toBe(true);
    expect(profileMusicChanged(extra, { title: 'T', artist: 'B', audioUrl: '/uploads/a/t.mp3' })).toBe(true);
  });

  it('takes a message track from its audio item, the caption or the sender as artist', () => {
    const item = { kind: 'audio', url: '/uploads/a/Song.mp3', name: 'Song.mp3', size: 10, mime: 'audio/mpeg' };
    const text = `[[attach]]${JSON.stringify({ v: 1, items: [item], caption: 'Группа' })}`;
    expect(musicFromMessage({ text }, 'Боб')).toEqual({ title: 'Song', artist: 'Группа', audioUrl: '/uploads/a/Song.mp3' });
    const bare = `[[attach]]${JSON.stringify({ v: 1, items: [item] })}`;
    expect(musicFromMessage({ text: bare }, ' Боб ')?.artist).toBe('Боб');
    expect(musicFromMessage({ text: 'просто текст' }, '')).toBeNull();
    expect(musicFromFile('Вечер.m4a', 'https://x.example/uploads/q/v.m4a')).toEqual({ title: 'Вечер', artist: '', audioUrl: '/uploads/q/v.m4a' });
  });
});
