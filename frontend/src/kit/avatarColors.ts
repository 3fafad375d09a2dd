// The avatar palette and the rule that picks a pair for a user or a chat.

/** The members of a user the colour rule reads. */
export interface AvatarPerson {
  readonly id?: string;
  readonly username?: string;
  readonly profile_extra?: unknown;
}

export interface AvatarColor {
  readonly bg: string;
  readonly fg: string;
}

export const avatarColors: readonly AvatarColor[] = [
  '#5B8DEF', '#E8A838', '#E07070', '#E8945E', '#6BBF8A', '#9B7EDE', '#5BAFB0', '#D488C8',
].map((bg) => ({ bg, fg: '#FFFFFF' }));

/** 32-bit FNV-1a over UTF-16 code units, read signed; other clients pick the same colour this way. */
export function avatarColorForKey(key: string): AvatarColor {
  const k = key.trim();
  if (k === '') return avatarColors[0];
  let h = 2166136261;
  for (let i = 0; i < k.length; i += 1) {
    h ^= k.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return avatarColors[Math.abs(h | 0) % avatarColors.length];
}

function overrideColor(user: AvatarPerson): string | null {
  const extra = user.profile_extra;
  if (typeof extra !== 'object' || extra === null || !('avatar_color' in extra)) return null;
  const value = extra.avatar_color;
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value : null;
}

export function avatarColorForUser(user: AvatarPerson, fallbackName = ''): AvatarColor {
  const bg = overrideColor(user);
  if (bg) return { bg, fg: '#FFFFFF' };
  const key = [user.id, user.username, fallbackName].find((v) => typeof v === 'string' && v !== '') ?? '';
  return avatarColorForKey(String(key));
}

const styleOf = (c: AvatarColor) => `--avatar-bg:${c.bg};--avatar-fg:${c.fg};`;

export const avatarStyleForUser = (user: AvatarPerson, fallbackName = '') => styleOf(avatarColorForUser(user, fallbackName));
export const avatarStyleForName = (name: string) => styleOf(avatarColorForKey(name));
