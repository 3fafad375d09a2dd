// Chat backgrounds: the fifteen presets, lenient reading of stored backgrounds and their inline styles.
import { textOr } from '../model/guards';
import { absoluteMediaUrl } from '../platform/mediaUrl';
import { isRecord } from '../model/guards';

export type SettingsExtra = Readonly<Record<string, unknown>>;

export interface ChatBackground {
  readonly type: 'preset' | 'color' | 'image';
  readonly color: string;
  readonly image_url: string;
  readonly dim: number;
  readonly preset_id: string;
}

export interface ChatBackgroundPreset {
  readonly id: string;
  readonly label: string;
  readonly uiTheme?: 'dark';
  readonly gradient: string;
  readonly messageColor: string;
  readonly accent: string;
}

const DEFAULT_PRESET_ID = 'tg-mesh-green';
const MAX_DIM = 65;

function at(pos: string): string {
  const words = pos.trim().split(/\s+/);
  return words.length < 2 ? `${pos} 50%` : `${words[0]} ${words[1]}`;
}
const glow = (a: number) =>
  `radial-gradient(ellipse 125% 85% at 50% -8%, rgba(255,255,255,${a}) 0%, rgba(255,255,255,${a * 0.35}) 34%, transparent 72%)`;
const highlight = (pos: string, a = 0.42) =>
  `radial-gradient(ellipse 48% 40% at ${at(pos)}, rgba(255,255,255,${a}) 0%, rgba(255,255,255,${a * 0.22}) 30%, transparent 66%)`;
const spot = (c: string, pos: string, w = '82%', h = '62%') =>
  `radial-gradient(ellipse ${w} ${h} at ${at(pos)}, ${c} 0%, transparent 56%)`;

function preset(
  id: string,
  label: string,
  layers: readonly string[],
  base: string,
  messageColor: string,
  accent: string,
  uiTheme?: 'dark',
): ChatBackgroundPreset {
  const gradient = [...layers, base].join(', ');
  return uiTheme ? { id, label, uiTheme, gradient, messageColor, accent } : { id, label, gradient, messageColor, accent };
}

const TEAL_BLUE = 'linear-gradient(to bottom, #2a9a82 0%, #268a9a 50%, #2a7fb8 100%)';

export const chatBackgroundPresets: readonly ChatBackgroundPreset[] = [
  preset('tg-full-dark', 'Тёмная', [highlight('68% 14%', 0.16), spot('rgba(79,140,255,0.28)', '28% 78%', '70%', '55%'), spot('#1f2834', '50% 42%', '90%', '70%'), spot('#151920', '20% 85%', '80%', '60%')], 'linear-gradient(180deg, #243040 0%, #121820 100%)', '#4f8cff', '#4f8cff', 'dark'),
  preset('tg-mesh-green', 'Зелёный', [glow(0.28), highlight('74% 16%'), highlight('22% 72%', 0.26), spot('#8fd86f', '12% 88%'), spot('#fff3a8', '88% 12%'), spot('#ffc08a', '52% 42%', '62%', '50%')], 'linear-gradient(145deg, #d4f5c4 0%, #ffe08a 52%, #8fd86f 100%)', 'linear-gradient(to bottom, #38ad7a 0%, #2a9d6f 48%, #1e7556 100%)', '#38ad7a'),
  preset('tg-space', 'Космос', [glow(0.22), highlight('62% 28%'), spot('#b8e4ff', '20% 80%'), spot('#a78bff', '80% 20%'), spot('#fff0a8', '60% 55%', '58%', '46%')], 'linear-gradient(180deg, #b8e4ff 0%, #9fd3ff 38%, #8b6fe0 100%)', '#9178e0', '#8b6fe0'),
  preset('tg-mesh-sunset', 'Закат', [glow(0.26), highlight('76% 22%'), spot('#ffc4e8', '18% 22%'), spot('#ffc090', '82% 78%'), spot('#fff0a8', '50% 50%', '62%', '50%')], 'linear-gradient(160deg, #ffd0e8 0%, #ffe08a 55%, #ffb07d 100%)', '#e06aa3', '#e06aa3'),
  preset('tg-mesh-mint', 'Мята', [glow(0.26), highlight('70% 18%'), spot('#6ecf96', '15% 85%'), spot('#e8ffe8', '85% 15%'), spot('#a8e8c0', '55% 45%')], 'linear-gradient(180deg, #e8ffe8 0%, #7ecfa0 52%, #58b37d 100%)', '#2a9d6f', '#58b37d'),
  preset('tg-cats', 'Котики', [glow(0.24), highlight('68% 24%'), spot('#98e0c0', '25% 75%'), spot('#a8f0e8', '75% 25%')], 'linear-gradient(180deg, #a8f0e8 0%, #c8f8d8 52%, #8fd3cf 100%)', TEAL_BLUE, '#2a9a82'),
  preset('tg-sport', 'Спорт', [glow(0.22), highlight('64% 20%'), spot('#a78bff', '30% 70%'), spot('#d0e4ff', '70% 30%')], 'linear-gradient(180deg, #d0e4ff 0%, #a78bff 55%, #8b6fe0 100%)', 'linear-gradient(to bottom, #a48ce8 0%, #9178e0 48%, #7562c9 100%)', '#9178e0'),
  preset('tg-food', 'Еда', [glow(0.26), highlight('72% 18%'), spot('#98e0f8', '25% 80%'), spot('#b8e4ff', '75% 20%'), spot('#fff0a8', '50% 60%', '58%', '46%')], 'linear-gradient(180deg, #b8e4ff 0%, #ffe08a 100%)', '#4a97c9', '#4a97c9'),
  preset('tg-mesh-sky', 'Небо', [glow(0.3), highlight('78% 12%'), highlight('18% 78%', 0.24), spot('#ffe8c8', '10% 90%'), spot('#b8e4ff', '90% 10%'), spot('#ffffff', '50% 40%', '58%', '48%')], 'linear-gradient(155deg, #ffffff 0%, #c8ecff 48%, #9fd3ff 100%)', '#4a97c9', '#6fc0e8'),
  preset('tg-slate', 'Slate', [glow(0.14), highlight('62% 18%', 0.28), spot('#a8b8c8', '20% 80%'), spot('#788898', '80% 20%')], 'linear-gradient(180deg, #a8b8c8 0%, #788898 100%)', '#637888', '#8ea3b5'),
  preset('tg-ocean', 'Ocean', [glow(0.2), highlight('70% 22%'), spot('#88d8f8', '25% 75%'), spot('#58a8e0', '75% 25%')], 'linear-gradient(180deg, #88d8f8 0%, #58a8e0 55%, #4a97c9 100%)', TEAL_BLUE, '#4a97c9'),
  preset('tg-violet', 'Violet', [glow(0.22), highlight('66% 20%'), spot('#c8b4ff', '22% 78%'), spot('#a78bff', '78% 22%')], 'linear-gradient(180deg, #c8b4ff 0%, #a78bff 55%, #8b6fe0 100%)', '#9178e0', '#9178e0'),
  preset('tg-rose', 'Rose', [glow(0.24), highlight('72% 18%'), spot('#ffb8d8', '20% 80%'), spot('#f080b8', '80% 20%')], 'linear-gradient(180deg, #ffb8d8 0%, #f080b8 55%, #e06aa3 100%)', '#e06aa3', '#e06aa3'),
  preset('tg-gold', 'Gold', [glow(0.28), highlight('68% 16%'), spot('#ffe090', '25% 75%'), spot('#ffc850', '75% 25%')], 'linear-gradient(180deg, #ffe090 0%, #ffc850 55%, #efb341 100%)', '#c9922a', '#efb341'),
  preset('tg-night', 'Night', [highlight('72% 12%', 0.14), spot('rgba(79,140,255,0.22)', '22% 72%', '68%', '52%'), spot('#506880', '20% 80%'), spot('#283848', '80% 20%')], 'linear-gradient(180deg, #3a5068 0%, #243040 55%, #1a2433 100%)', '#4f8cff', '#4f8cff'),
];

export const defaultChatBackgroundPreset: ChatBackgroundPreset =
  chatBackgroundPresets.find((p) => p.id === DEFAULT_PRESET_ID) ?? chatBackgroundPresets[0];

export const legacyPresetAliases: Readonly<Record<string, string>> = {
  green: 'tg-mesh-green',
  'green-gradient': 'tg-mesh-green',
  purple: 'tg-violet',
  'purple-gradient': 'tg-violet',
  ocean: 'tg-ocean',
};

export const defaultChatBackground: ChatBackground = {
  type: 'preset',
  color: '',
  image_url: '',
  dim: 0,
  preset_id: DEFAULT_PRESET_ID,
};

const clampDim = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? Math.min(MAX_DIM, Math.max(0, Math.round(v))) : 0);

export function parseChatBackground(raw: unknown): ChatBackground | null {
  if (!isRecord(raw)) return null;
  const type = raw.type === 'color' || raw.type === 'image' ? raw.type : 'preset';
  const presetId = textOr(raw.preset_id) || textOr(raw.presetId) || DEFAULT_PRESET_ID;
  const imageUrl = textOr(raw.image_url);
  return {
    type,
    color: textOr(raw.color),
    image_url: imageUrl ? absoluteMediaUrl(imageUrl) : '',
    dim: clampDim(raw.dim),
    preset_id: presetId,
  };
}

export function readChatBackground(extra: unknown): ChatBackground {
  const parsed = isRecord(extra) ? parseChatBackground(extra.chat_background) : null;
  return parsed ?? { ...defaultChatBackground };
}

export function writeChatBackground(extra: unknown, bg: ChatBackground): Record<string, unknown> {
  const entry: Record<string, unknown> = { type: bg.type, color: bg.color, image_url: bg.image_url, dim: bg.dim };
  if (bg.preset_id) entry.preset_id = bg.preset_id;
  return { ...(isRecord(extra) ? extra : {}), chat_background: entry };
}

export function perChatBackground(extra: unknown, chatId: string): ChatBackground | null {
  if (!chatId || !isRecord(extra) || !isRecord(extra.chat_backgrounds)) return null;
  const bg = parseChatBackground(extra.chat_backgrounds[chatId]);
  return bg && bg.type === 'image' && bg.image_url ? bg : null;
}

export function hasPerChatBackground(extra: unknown, chatId: string): boolean {
  return perChatBackground(extra, chatId) !== null;
}

export function effectiveChatBackground(extra: unknown, chatId: string): ChatBackground {
  return perChatBackground(extra, chatId) ?? readChatBackground(extra);
}

export function setPerChatBackground(
  extra: unknown,
  chatId: string,
  bg: ChatBackground | null,
): Record<string, unknown> {
  const base = isRecord(extra) ? extra : {};
  const map: Record<string, unknown> = isRecord(base.chat_backgrounds) ? { ...base.chat_backgrounds } : {};
  const url = bg?.type === 'image' ? bg.image_url.trim() : '';
  if (url) map[chatId] = { type: 'image', image_url: url, dim: clampDim(bg?.dim) };
  else delete map[chatId];
  const { chat_backgrounds: _dropped, ...rest } = base;
  return Object.keys(map).length ? { ...rest, chat_backgrounds: map } : rest;
}

export function findChatBackgroundPreset(id: string): ChatBackgroundPreset | null {
  if (!id) return null;
  const real = legacyPresetAliases[id] ?? id;
  return chatBackgroundPresets.find((p) => p.id === real) ?? null;
}

export function resolveChatBackgroundPreset(bg: ChatBackground): ChatBackgroundPreset {
  if (bg.type === 'preset' && bg.preset_id) return findChatBackgroundPreset(bg.preset_id) ?? defaultChatBackgroundPreset;
  return defaultChatBackgroundPreset;
}

export function usesPresetBackground(bg: { type: string; image_url?: string }): boolean {
  if (bg.type === 'image') return !bg.image_url;
  return bg.type !== 'color';
}

const BG_TAIL = 'background-size:cover;background-position:center center;background-repeat:no-repeat';

export function presetTileStyle(p: ChatBackgroundPreset): string {
  return `background-color:${p.accent};background-image:${p.gradient};${BG_TAIL}`;
}

const overlay = (f: number) => `linear-gradient(rgba(0,0,0,${f}), rgba(0,0,0,${f})),`;

export function presetBackgroundStyle(p: ChatBackgroundPreset, dim: number): string {
  const f = Math.min(MAX_DIM, Math.max(0, Math.round(dim))) / MAX_DIM;
  return `background-color:#0f141a;background-image:${f > 0 ? overlay(f) : ''}${p.gradient};${BG_TAIL}`;
}

export function dimOverlayLayer(dim: number): string {
  const f = Math.min(1, Math.max(0, dim) / MAX_DIM);
  return f > 0 ? overlay(f) : '';
}

function colorLayer(bg: ChatBackground): string {
  const layer = dimOverlayLayer(bg.dim);
  return `background-color:${bg.color};background-image:${layer ? layer.slice(0, -1) : 'none'};`;
}

export function escapeCssUrl(url: string): string {
  return url.replace(/\\/g, '\\\\').replace(/'/g, "\\'");
}

export function imageBackgroundStyle(bg: ChatBackground): string {
  if (bg.type !== 'image' || !bg.image_url) return 'background:transparent;';
  return `background-color:var(--bg);background-image:${dimOverlayLayer(bg.dim)}url('${escapeCssUrl(bg.image_url)}');background-size:cover;background-position:center;background-repeat:no-repeat;`;
}

/** The theme argument is accepted for callers' symmetry; it does not change the result. */
export function chatBackgroundStyle(bg: ChatBackground, _theme?: string): string {
  if (bg.type === 'image' && bg.image_url) return imageBackgroundStyle(bg);
  if (bg.type === 'color' && bg.color) return `${colorLayer(bg)}${BG_TAIL};`;
  return presetBackgroundStyle(resolveChatBackgroundPreset(bg), bg.dim);
}

export function previewBackgroundStyle(bg: ChatBackground): string {
  return chatBackgroundStyle(bg);
}

export function chatBackgroundColorLayer(bg: ChatBackground, _theme?: string): string {
  return bg.type === 'color' && bg.color ? colorLayer(bg) : 'background:transparent;';
}

export function chatBackgroundParallaxOffset(scrollTop: number, viewportHeight: number): number {
  if (viewportHeight <= 0) return 0;
  return -Math.min(Math.max(0, scrollTop) * 0.22, viewportHeight * 0.14);
}

export function contrastTextColor(color: string): string {
  const hex = color.replace('#', '');
  if (hex.length !== 6) return '#ffffff';
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.6 ? '#0f1419' : '#ffffff';
}

export function outgoingTextColor(color: string): string {
  return color.startsWith('linear-gradient') ? '#ffffff' : contrastTextColor(color);
}

export function presetCssVariables(p: ChatBackgroundPreset): Readonly<Record<string, string>> {
  return {
    '--accent': p.accent,
    '--theme-accent': p.accent,
    '--msg-out-bg': p.messageColor,
    '--msg-out-text': outgoingTextColor(p.messageColor),
  };
}

const SCALE_MIN = 0.92;
const SCALE_MAX = 1.35;
const SCALE_DEFAULT = 1.12;

export function clampMessageTextScale(v: unknown): number {
  const n = typeof v === 'number' ? v : Number.NaN;
  return Number.isFinite(n) ? Math.min(SCALE_MAX, Math.max(SCALE_MIN, n)) : SCALE_DEFAULT;
}

export function messageTextScale(extra: unknown): number {
  return clampMessageTextScale(isRecord(extra) ? extra.message_text_scale : undefined);
}

export function withMessageTextScale(extra: unknown, scale: number): Record<string, unknown> {
  return { ...(isRecord(extra) ? extra : {}), message_text_scale: clampMessageTextScale(scale) };
}

export function messageTextScalePercent(extra: unknown): number {
  return Math.round(messageTextScale(extra) * 100);
}
