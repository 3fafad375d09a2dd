// The small per-user record of a profile's look, cached so names and avatars draw right before profiles load.
import { isHexColor } from './colors';
import { prefetchMedia } from '../platform/mediaCache';
import { appKind } from '../platform/platform';
import { mergeNameGradients, readProfileTheme } from './profileTheme';
import { isRecord } from '../model/guards';
import { readJson, writeJson } from '../platform/storage';
import { hostCommand } from '../transport/transport';

export interface ProfileAppearance {
  readonly id: string;
  readonly avatar_url: string;
  readonly profile_extra?: Readonly<Record<string, unknown>>;
}

const CACHE_KEY = 'brenvask.profile.appearance.v2';

const appearanceThemeKeys = [
  'color',
  'brightness',
  'lightness',
  'backgroundImageUrl',
  'background_image_url',
  'buttonColors',
  'buttonOpacity',
  'nameColor',
  'name_color',
  'nameFont',
  'name_font',
  'nameGradient',
  'name_gradient',
] as const;

type UserLike = Readonly<Record<string, unknown>>;

export function extractProfileAppearance(user: UserLike): ProfileAppearance {
  const source = isRecord(user.profile_extra) ? user.profile_extra : {};
  const extra: Record<string, unknown> = {};
  if (isHexColor(source.avatar_color)) extra.avatar_color = source.avatar_color;
  if (isRecord(source.profile_theme)) {
    const theme = source.profile_theme;
    const kept = appearanceThemeKeys.filter((k) => theme[k] !== undefined).map((k) => [k, theme[k]]);
    if (kept.length) extra.profile_theme = Object.fromEntries(kept);
  }
  const base = { id: String(user.id ?? ''), avatar_url: typeof user.avatar_url === 'string' ? user.avatar_url : '' };
  return Object.keys(extra).length ? { ...base, profile_extra: extra } : base;
}

function readMap(): Record<string, ProfileAppearance> {
  const value = readJson(CACHE_KEY);
  return isRecord(value) ? (value as Record<string, ProfileAppearance>) : {};
}

/** Browser only: the desktop host keeps its own store of user records. */
export function writeCachedProfileAppearance(appearance: ProfileAppearance): void {
  writeCachedProfileAppearances([appearance]);
}

export function writeCachedProfileAppearances(appearances: readonly ProfileAppearance[]): void {
  const kept = appearances.filter((a) => a.id);
  if (kept.length === 0 || appKind() === 'desktop') return;
  const map = readMap();
  // Chat updates bring the same users again and again; only a changed look is worth rewriting the whole map.
  const changed = kept.filter((a) => JSON.stringify(map[a.id]) !== JSON.stringify(a));
  if (changed.length === 0) return;
  for (const a of changed) map[a.id] = a;
  writeJson(CACHE_KEY, map);
}

export function readCachedProfileAppearance(userId: string): ProfileAppearance | undefined {
  const entry = readMap()[userId];
  return isRecord(entry) && entry.id === userId ? entry : undefined;
}

export function cacheProfileAppearanceFromUser(user: unknown): void {
  cacheProfileAppearancesFromUsers([user]);
}

/** Caches many users' looks with one read and one write of the stored map (a chat list holds thousands). */
export function cacheProfileAppearancesFromUsers(users: readonly unknown[]): void {
  const looks = users.filter((u): u is UserLike => isRecord(u) && Boolean(u.id)).map(extractProfileAppearance);
  writeCachedProfileAppearances(looks);
}

export async function loadCachedProfileAppearance(userId: string): Promise<ProfileAppearance | UserLike | undefined> {
  // Without a host the command fails at once, and the browser cache answers.
  try {
    const answer = await hostCommand('get_cached_user_appearance', { userId, user_id: userId });
    if (isRecord(answer) && answer.id === userId) return answer;
  } catch {
    // fall back to the browser cache
  }
  return readCachedProfileAppearance(userId);
}

const themeOf = (extra: unknown) =>
  isRecord(extra) && isRecord(extra.profile_theme) ? extra.profile_theme : {};
const gradientOf = (theme: Record<string, unknown>) => theme.nameGradient ?? theme.name_gradient;

/** Fills a fresh user record's gaps from the cached look; the fresh record wins key by key. */
export function mergeProfileAppearance<U extends UserLike>(user: U, cached: ProfileAppearance | UserLike | null | undefined): U {
  if (!cached || !cached.id || cached.id !== user.id) return user;
  const extra: Record<string, unknown> = isRecord(user.profile_extra) ? { ...user.profile_extra } : {};
  const cachedExtra = isRecord(cached.profile_extra) ? cached.profile_extra : {};
  if (isHexColor(cachedExtra.avatar_color) && !isHexColor(extra.avatar_color)) extra.avatar_color = cachedExtra.avatar_color;
  const userTheme = themeOf(user.profile_extra);
  const cachedTheme = themeOf(cachedExtra);
  const theme: Record<string, unknown> = { ...cachedTheme, ...userTheme };
  const gradient = mergeNameGradients(gradientOf(cachedTheme), gradientOf(userTheme));
  if (gradient) {
    theme.nameGradient = gradient;
    delete theme.name_gradient;
  }
  extra.profile_theme = theme;
  const avatar = [user.avatar_url, cached.avatar_url].find((v) => typeof v === 'string' && v !== '') ?? '';
  return { ...user, avatar_url: avatar, profile_extra: extra };
}

export function prefetchProfileAppearanceMedia(appearance: ProfileAppearance | null | undefined): void {
  if (!appearance) return;
  if (appearance.avatar_url) prefetchMedia(appearance.avatar_url);
  const background = readProfileTheme(appearance.profile_extra).backgroundImageUrl;
  if (background) prefetchMedia(background);
}
