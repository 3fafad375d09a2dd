// Reading and writing how a user styles their profile and name, leniently, from any client's profile_extra.
import { hexToRgba, hslToHex, isHexColor, mixHexColors } from './colors';
import { absoluteMediaUrl, mediaBaseUrl } from '../platform/mediaUrl';
import { isRecord } from '../model/guards';

export type FlowMode = 'forward' | 'vertical' | 'pingpong';
export type ButtonKey = 'chat' | 'call' | 'sound';

export interface NameGradient {
  readonly from: string;
  readonly to: string;
  readonly animated?: true;
  readonly flowMode?: string;
  readonly flowSpeed?: number;
}

export interface ProfileBirthday {
  readonly day: number;
  readonly month: number;
  readonly year: number | null;
}

export interface ProfileTheme {
  readonly color: string;
  readonly brightness: number;
  readonly lightness: number;
  readonly birthday?: ProfileBirthday;
  readonly birthdayUpdatedAt?: string;
  readonly city?: string;
  readonly nameColor?: string;
  readonly nameFont?: string;
  readonly nameGradient?: NameGradient;
  readonly backgroundImageUrl?: string;
  readonly buttonColors: Readonly<Partial<Record<ButtonKey, string>>>;
  readonly buttonImageUrls: Readonly<Partial<Record<ButtonKey, string>>>;
  readonly buttonOpacity: Readonly<Partial<Record<ButtonKey, number>>>;
}

export const defaultProfileTheme = { color: '#d9468f', brightness: 100, lightness: 50 } as const;
const BUTTON_KEYS: readonly ButtonKey[] = ['chat', 'call', 'sound'];

export const nameFontChoices = [
  { id: 'default', label: 'Обычный', family: 'Roboto, "Noto Sans", system-ui, sans-serif' },
  { id: 'montserrat', label: 'Montserrat', family: '"Montserrat", sans-serif' },
  { id: 'playfair', label: 'Playfair', family: '"Playfair Display", serif' },
  { id: 'oswald', label: 'Oswald', family: '"Oswald", sans-serif' },
  { id: 'nunito', label: 'Nunito', family: '"Nunito", sans-serif' },
  { id: 'pacifico', label: 'Pacifico', family: '"Pacifico", cursive' },
  { id: 'orbitron', label: 'Orbitron', family: '"Orbitron", sans-serif' },
  { id: 'cormorant', label: 'Cormorant', family: '"Cormorant Garamond", serif' },
] as const;

export function nameFontById(id: unknown) {
  return nameFontChoices.find((f) => f.id === id) ?? nameFontChoices[0];
}

export function validNameFont(id: unknown): string | undefined {
  return nameFontChoices.some((f) => f.id === id) ? (id as string) : undefined;
}

export function clampNumber(value: unknown, min: number, max: number, fallback: number): number {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? Math.min(max, Math.max(min, n)) : fallback;
}

/** Day and month of 0 (or unreadable) mean no birthday. */
export function parseBirthday(value: unknown): ProfileBirthday | undefined {
  if (!isRecord(value)) return undefined;
  const part = (v: unknown, min: number, max: number) => {
    const n = typeof v === 'number' ? v : Number(v);
    return Number.isFinite(n) && n !== 0 ? Math.min(max, Math.max(min, n)) : 0;
  };
  const day = part(value.day, 1, 31);
  const month = part(value.month, 1, 12);
  if (!day || !month) return undefined;
  const y = value.year;
  const year = y === null || y === undefined || y === '' ? null : clampNumber(y, 1900, new Date().getFullYear(), 0);
  return { day, month, year: year === 0 ? null : year };
}

const MONTHS = ['янв.', 'фев.', 'мар.', 'апр.', 'мая', 'июн.', 'июл.', 'авг.', 'сен.', 'окт.', 'ноя.', 'дек.'];

export function birthdayText(b: ProfileBirthday | null | undefined): string {
  if (!b) return '';
  const month = MONTHS[b.month - 1];
  if (!month) return '';
  return b.year ? `${b.day} ${month} ${b.year}` : `${b.day} ${month}`;
}

export function normalizeCity(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const city = value.trim().replace(/\s+/g, ' ').slice(0, 64);
  return city === '' ? undefined : city;
}

export function cityText(city: unknown): string {
  return typeof city === 'string' ? city.trim() : '';
}

export function normalizeFlowMode(value: unknown): FlowMode | undefined {
  switch (value) {
    case 'forward':
    case 'straight':
    case 'horizontal':
      return 'forward';
    case 'vertical':
    case 'down':
      return 'vertical';
    case 'pingpong':
    case 'alternate':
    case 'shimmer':
      return 'pingpong';
    default:
      return undefined;
  }
}

export function parseFlowSpeed(value: unknown): number | undefined {
  if (typeof value === 'string' && value.trim() === '') return undefined;
  if (typeof value !== 'number' && typeof value !== 'string') return undefined;
  const n = Number(value);
  return Number.isFinite(n) ? Math.min(8, Math.max(1.5, n)) : undefined;
}

const isAnimatedFlag = (g: Record<string, unknown>) =>
  g.animated === true || g.animated === 1 || g.animated === 'true' || g.flow === true || g.shimmer === true;
const firstHex = (g: Record<string, unknown>, keys: readonly string[]) => keys.map((k) => g[k]).find(isHexColor);
const either = (o: Record<string, unknown>, camel: string, snake: string) => (o[camel] !== undefined ? o[camel] : o[snake]);

function gradientSource(theme: unknown): Record<string, unknown> | undefined {
  if (!isRecord(theme)) return undefined;
  if (isRecord(theme.nameGradient)) return theme.nameGradient;
  return isRecord(theme.name_gradient) ? theme.name_gradient : undefined;
}

export function parseNameGradient(theme: unknown): NameGradient | undefined {
  const g = gradientSource(theme);
  if (!g) return undefined;
  const from = firstHex(g, ['from', 'fromColor', 'start']);
  const to = firstHex(g, ['to', 'toColor', 'end']);
  if (!from || !to) return undefined;
  const flowMode = normalizeFlowMode(either(g, 'flowMode', 'flow_mode'));
  const flowSpeed = parseFlowSpeed(either(g, 'flowSpeed', 'flow_speed'));
  if (!isAnimatedFlag(g) && !flowMode && flowSpeed === undefined) return { from, to };
  return { from, to, animated: true, ...(flowMode ? { flowMode } : {}), ...(flowSpeed !== undefined ? { flowSpeed } : {}) };
}

/** Later sources win field by field; a source without a gradient leaves the earlier one in place. */
export function mergeNameGradients(...sources: readonly unknown[]): NameGradient | undefined {
  let from: unknown;
  let to: unknown;
  let animated = false;
  let flowMode: string | undefined;
  let flowSpeed: number | undefined;
  for (const g of sources) {
    if (!isRecord(g)) continue;
    if (isHexColor(g.from)) from = g.from;
    if (isHexColor(g.to)) to = g.to;
    if (isAnimatedFlag(g)) animated = true;
    const mode = either(g, 'flowMode', 'flow_mode');
    if (typeof mode === 'string' && mode.trim() !== '') flowMode = mode.trim();
    const speed = either(g, 'flowSpeed', 'flow_speed');
    if (speed !== undefined && speed !== null && Number.isFinite(Number(speed))) flowSpeed = Number(speed);
  }
  if (!isHexColor(from) || !isHexColor(to)) return undefined;
  return {
    from,
    to,
    ...(animated ? { animated: true as const } : {}),
    ...(flowMode ? { flowMode } : {}),
    ...(flowSpeed !== undefined ? { flowSpeed } : {}),
  };
}

export function profileBackgroundUrl(theme: unknown): string | undefined {
  if (!isRecord(theme)) return undefined;
  const raw = typeof theme.backgroundImageUrl === 'string' ? theme.backgroundImageUrl : theme.background_image_url;
  const value = typeof raw === 'string' ? raw.trim() : '';
  return value ? absoluteMediaUrl(value) : undefined;
}

export function profileBackgroundMediaUrl(theme: ProfileTheme): string {
  return absoluteMediaUrl(theme.backgroundImageUrl ?? '');
}

function buttonMap<T>(source: unknown, read: (v: unknown) => T | undefined): Partial<Record<ButtonKey, T>> {
  const out: Partial<Record<ButtonKey, T>> = {};
  if (!isRecord(source)) return out;
  for (const key of BUTTON_KEYS) {
    const value = read(source[key]);
    if (value !== undefined) out[key] = value;
  }
  return out;
}

const themeObject = (extra: unknown) =>
  isRecord(extra) && isRecord(extra.profile_theme) ? extra.profile_theme : {};

export function readProfileTheme(profileExtra: unknown): ProfileTheme {
  const t = themeObject(profileExtra);
  const optional: Record<string, unknown> = {
    birthday: parseBirthday(t.birthday),
    birthdayUpdatedAt: typeof t.birthday_updated_at === 'string' ? t.birthday_updated_at : undefined,
    city: normalizeCity(t.city),
    nameColor: isHexColor(t.nameColor) ? t.nameColor : isHexColor(t.name_color) ? t.name_color : undefined,
    nameFont: validNameFont(t.nameFont) ?? validNameFont(t.name_font),
    nameGradient: parseNameGradient(t),
    backgroundImageUrl: profileBackgroundUrl(t),
  };
  return {
    color: isHexColor(t.color) ? t.color : defaultProfileTheme.color,
    brightness: clampNumber(t.brightness, 70, 130, 100),
    lightness: clampNumber(t.lightness, 25, 75, 50),
    ...Object.fromEntries(Object.entries(optional).filter(([, v]) => v !== undefined)),
    buttonColors: buttonMap(t.buttonColors, (v) => (isHexColor(v) ? v : undefined)),
    buttonImageUrls: {},
    buttonOpacity: buttonMap(t.buttonOpacity, (v) => (v === undefined ? undefined : clampNumber(v, 15, 100, 100))),
  };
}

export function mergeProfileExtras(...sources: readonly unknown[]): Record<string, unknown> {
  const present = sources.filter((s) => s !== null && s !== undefined);
  const result: Record<string, unknown> = {};
  const theme: Record<string, unknown> = {};
  for (const s of present) {
    if (!isRecord(s)) continue;
    Object.assign(result, s);
    Object.assign(theme, themeObject(s));
  }
  const gradient = mergeNameGradients(...present.map((s) => gradientSource(themeObject(s))));
  delete theme.name_gradient;
  if (gradient) theme.nameGradient = gradient;
  else delete theme.nameGradient;
  if (Object.keys(theme).length) result.profile_theme = theme;
  return result;
}

export function resolveProfileTheme(...sources: readonly unknown[]): ProfileTheme {
  return readProfileTheme(mergeProfileExtras(...sources));
}

/** Stored addresses keep only the /uploads/ path, so they do not depend on the server's origin. */
export function uploadPath(address: string): string {
  const value = address.trim();
  if (value === '') return '';
  if (value.startsWith('/uploads/')) return value;
  if (value.startsWith('uploads/')) return `/${value}`;
  try {
    const url = new URL(value, mediaBaseUrl() || undefined);
    if (url.pathname.startsWith('/uploads/')) return `${url.pathname}${url.search}${url.hash}`;
  } catch {
    // not an address we can shorten
  }
  return value;
}

export function writeProfileTheme(base: unknown, theme: ProfileTheme): Record<string, unknown> {
  const { birthdayUpdatedAt, buttonImageUrls: _images, ...rest } = theme;
  const stored: Record<string, unknown> = {
    ...rest,
    backgroundImageUrl: theme.backgroundImageUrl ? uploadPath(theme.backgroundImageUrl) : undefined,
  };
  if (birthdayUpdatedAt) stored.birthday_updated_at = birthdayUpdatedAt;
  const merged = mergeProfileExtras(base, { profile_theme: stored });
  // The written gradient replaces the stored one whole: a merge would keep a flow or a gradient switched off.
  const written = merged.profile_theme as Record<string, unknown>;
  const gradient = normalizeNameGradient(theme.nameGradient);
  if (gradient) written.nameGradient = gradient;
  else delete written.nameGradient;
  return merged;
}

export function nameFontStyle(theme: Pick<ProfileTheme, 'nameFont'>): string {
  return [`font-family: ${nameFontById(theme.nameFont).family}`, 'font-weight: 800', 'letter-spacing: 0.01em'].join('; ');
}

export function nameColorStyle(theme: Pick<ProfileTheme, 'nameColor'>): string {
  const color = isHexColor(theme.nameColor) ? theme.nameColor : '#ffffff';
  return [`color: ${color}`, 'text-shadow: 0 2px 16px rgba(0, 0, 0, 0.35)'].join('; ');
}

export const flowModeOrDefault = (value: unknown): FlowMode => normalizeFlowMode(value) ?? 'pingpong';
const flowSeconds = (g: NameGradient) => clampNumber(g.flowSpeed ?? 3.2, 1.5, 8, 3.2);

export function normalizeNameGradient(g: Partial<NameGradient> | null | undefined): NameGradient | undefined {
  if (!g?.from || !g.to) return undefined;
  if (!g.animated) return { from: g.from, to: g.to };
  const gradient: NameGradient = { from: g.from, to: g.to, animated: true, flowMode: g.flowMode, flowSpeed: g.flowSpeed };
  return { ...gradient, flowMode: flowModeOrDefault(gradient.flowMode), flowSpeed: flowSeconds(gradient) };
}

export function nameGradientClass(g: NameGradient): string {
  return g.animated ? `profile-name-text-animated profile-name-text-flow-${flowModeOrDefault(g.flowMode)}` : 'profile-name-text-gradient';
}

export function nameGradientStyle(g: NameGradient): string {
  const d = flowSeconds(g);
  const mode = flowModeOrDefault(g.flowMode);
  return [
    `--profile-name-from: ${g.from}`,
    `--profile-name-to: ${g.to}`,
    `--profile-name-flow-duration: ${d}s`,
    `animation-name: profile-name-flow-${mode}`,
    `animation-duration: ${d}s`,
    'animation-iteration-count: infinite',
    `animation-timing-function: ${mode === 'pingpong' ? 'ease-in-out' : 'linear'}`,
  ].join('; ');
}

export function displayNameStyle(
  theme: ProfileTheme,
  context: 'profile' | 'chat' = 'profile',
): { className: string; style: string } {
  const gradient = theme.nameGradient ? (normalizeNameGradient(theme.nameGradient) ?? theme.nameGradient) : undefined;
  const font = nameFontStyle(theme);
  if (gradient && isHexColor(gradient.from) && isHexColor(gradient.to)) {
    return { className: `profile-name-text ${nameGradientClass(gradient)}`, style: `${font}; ${nameGradientStyle(gradient)};` };
  }
  if (context === 'chat') return { className: 'profile-name-text', style: font };
  return { className: 'profile-name-text', style: `${font}; ${nameColorStyle(theme)}` };
}

export function profileHeaderGradient(color: string, lightness: number): string {
  return `linear-gradient(180deg, ${mixHexColors(color, '#ffffff', lightness)} 0%, ${mixHexColors(color, '#111827', 72)} 100%)`;
}

export function profileButtonStyle(theme: ProfileTheme, key: ButtonKey): string {
  const color = theme.buttonColors[key];
  const opacity = theme.buttonOpacity[key] ?? 100;
  const fill = color ? hexToRgba(color, 0.18 + (opacity / 100) * 0.62) : 'rgba(255, 255, 255, 0.18)';
  return `background: linear-gradient(rgba(0, 0, 0, 0.14), rgba(0, 0, 0, 0.14)), ${fill};`;
}

/** A stable colour per seed (the chat id): FNV-1a over UTF-16 units, then HSL. */
export function hashedProfileTheme(seed: string, profileExtra?: unknown): ProfileTheme {
  const t = readProfileTheme(profileExtra);
  const trimmed = seed.trim();
  if (trimmed === '') return t;
  let h = 2166136261;
  for (let i = 0; i < trimmed.length; i += 1) h = Math.imul(h ^ trimmed.charCodeAt(i), 16777619);
  h |= 0;
  const hue = Math.abs(h) % 360;
  const saturation = 62 + (Math.abs(h >> 8) % 18);
  const lightness = 43 + (Math.abs(h >> 16) % 14);
  return { ...t, color: hslToHex(hue, saturation, lightness), buttonImageUrls: {} };
}

/** The class and style that paint a name with an animated gradient of these colours, for an editor's preview. */
export function nameGradientPaint(look: { from: string; to: string; flowMode: string; flowSpeed: number }): { className: string; style: string } | null {
  const gradient = normalizeNameGradient({ from: look.from, to: look.to, animated: true, flowMode: flowModeOrDefault(look.flowMode), flowSpeed: look.flowSpeed });
  return gradient ? { className: nameGradientClass(gradient), style: nameGradientStyle(gradient) } : null;
}

/** How the kit's profile name paints a user's name: the theme given, or the one resolved from its sources. */
export function profileNameLook(
  user: { readonly profile_extra?: unknown } | null,
  options: { theme?: ProfileTheme; themeSources?: readonly unknown[]; context?: 'profile' | 'chat' } = {},
): { animated: boolean; className: string; style: string; wrapStyle?: string } {
  const resolved = options.theme ?? resolveProfileTheme(...(options.themeSources ?? []), user?.profile_extra);
  const gradient = resolved.nameGradient ? (normalizeNameGradient(resolved.nameGradient) ?? resolved.nameGradient) : undefined;
  if (gradient?.animated) {
    const font = nameFontStyle(resolved);
    return { animated: true, className: nameGradientClass(gradient), style: `${font}; ${nameGradientStyle(gradient)}`, wrapStyle: font };
  }
  const plain = displayNameStyle(resolved, options.context ?? 'profile');
  return { animated: false, className: plain.className, style: plain.style };
}
