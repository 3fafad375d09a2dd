// The one music track a profile may carry, kept in `profile_music` of the user's profile extra.
import { parseMessageContent } from '../core/messages';
import { isRecord, textOr } from '../core/model';
import { uploadPath } from '../core/settings';

export interface ProfileMusic {
  readonly title: string;
  readonly artist: string;
  readonly coverUrl?: string;
  readonly audioUrl?: string;
}

const MUSIC_KEY = 'profile_music';

/** The name without its last extension; the name itself when that leaves nothing; "Трек" for no name. */
export function trackTitleFromFileName(name: string): string {
  const trimmed = name.trim();
  if (trimmed === '') return 'Трек';
  const dot = trimmed.lastIndexOf('.');
  const bare = (dot >= 0 ? trimmed.slice(0, dot) : trimmed).trim();
  return bare === '' ? trimmed : bare;
}

const optionalPath = (value: unknown): string | undefined => {
  const path = uploadPath(textOr(value));
  return path === '' ? undefined : path;
};

function track(title: string, artist: string, coverUrl?: string, audioUrl?: string): ProfileMusic {
  return { title, artist, ...(coverUrl ? { coverUrl } : {}), ...(audioUrl ? { audioUrl } : {}) };
}

export function readProfileMusic(profileExtra: unknown): ProfileMusic | null {
  const raw = isRecord(profileExtra) ? profileExtra[MUSIC_KEY] : null;
  if (!isRecord(raw) || Array.isArray(raw)) return null;
  const title = textOr(raw.title).trim();
  if (title === '') return null;
  return track(
    title,
    textOr(raw.artist).trim(),
    optionalPath(textOr(raw.cover_url) || textOr(raw.coverUrl)),
    optionalPath(textOr(raw.audio_url) || textOr(raw.audioUrl)),
  );
}

export function writeProfileMusic(profileExtra: unknown, music: ProfileMusic | null): Record<string, unknown> {
  const next: Record<string, unknown> = isRecord(profileExtra) && !Array.isArray(profileExtra) ? { ...profileExtra } : {};
  const title = music?.title.trim() ?? '';
  if (!music || title === '') {
    delete next[MUSIC_KEY];
    return next;
  }
  const cover = optionalPath(music.coverUrl);
  const audio = optionalPath(music.audioUrl);
  next[MUSIC_KEY] = { title, artist: music.artist.trim(), ...(cover ? { cover_url: cover } : {}), ...(audio ? { audio_url: audio } : {}) };
  return next;
}

/** Whether saving `music` would replace a different track the profile already has. */
export function profileMusicChanged(profileExtra: unknown, music: ProfileMusic): boolean {
  const current = readProfileMusic(profileExtra);
  if (!current) return false;
  const path = (v?: string) => uploadPath(v ?? '');
  return (
    current.title !== music.title.trim() ||
    current.artist !== music.artist.trim() ||
    path(current.audioUrl) !== path(music.audioUrl) ||
    path(current.coverUrl) !== path(music.coverUrl)
  );
}

export function musicFromMessage(message: { text?: string | null }, fallbackArtist: string): ProfileMusic | null {
  const content = parseMessageContent(message.text ?? '');
  const items = content.items ?? [];
  const item =
    content.type === 'audio'
      ? (items[0] ?? { url: content.url ?? '', name: content.name || 'audio' })
      : items.find((i) => i.kind === 'audio');
  if (!item) return null;
  const audio = uploadPath(item.url);
  if (audio === '') return null;
  const title = trackTitleFromFileName(item.name || content.name || '') || 'Трек';
  return track(title, content.caption.trim() || fallbackArtist.trim(), undefined, audio);
}

export const musicFromFile = (fileName: string, url: string): ProfileMusic => track(trackTitleFromFileName(fileName), '', undefined, optionalPath(url));
