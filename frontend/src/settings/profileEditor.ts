// The profile editor's rules: the username check, the state it opens with, the theme it saves, the once-a-day hint.
import type { User } from '../core/model';
import { readString, writeString } from '../core/platform';
import { flowModeOrDefault, normalizeNameGradient, readProfileTheme, uploadPath, type ButtonKey, type FlowMode, type ProfileTheme } from '../core/settings';

export type Slot = 'background' | ButtonKey;

export const SLOT_LABELS: Readonly<Record<Slot, string>> = { background: 'Фон', chat: 'Кнопка чат', call: 'Кнопка звонок', sound: 'Кнопка звук' };
export const THEME_PRESETS = ['#d9468f', '#8b5cf6', '#3b82f6', '#14b8a6', '#22c55e', '#f59e0b', '#ef4444', '#64748b'] as const;
export const NAME_PRESETS = ['#ffffff', '#fde68a', '#fda4af', '#c4b5fd', '#7dd3fc', '#86efac', '#f472b6', '#fcd34d'] as const;

const USERNAME_CHARS = /^[A-Za-z0-9_.]+$/;

/** Why a typed username cannot be saved, or null when it can. */
export function usernameProblem(typed: string): string | null {
  const name = typed.trim();
  if (!name) return 'Username не может быть пустым';
  if (name.length < 3 || name.length > 32) return 'Username должен быть от 3 до 32 символов';
  if (!USERNAME_CHARS.test(name)) return 'Username может содержать только буквы, цифры, _ и .';
  return null;
}

export interface EditorLook {
  color: string;
  brightness: number;
  lightness: number;
  background: string;
  buttonColors: Partial<Record<ButtonKey, string>>;
  buttonOpacity: Partial<Record<ButtonKey, number>>;
  nameColor: string;
  nameFont: string;
  gradientOn: boolean;
  gradientFrom: string;
  gradientTo: string;
  animated: boolean;
  flowMode: FlowMode;
  flowSpeed: number;
}

/** The theme the editor opens with: the user's own, else the synced copy in the settings. */
export function openingTheme(user: User | null, settingsExtra: unknown): ProfileTheme {
  return readProfileTheme(user?.profile_extra ?? settingsExtra);
}

export function lookFromTheme(theme: ProfileTheme): EditorLook {
  const g = theme.nameGradient;
  return {
    color: theme.color,
    brightness: theme.brightness,
    lightness: theme.lightness,
    background: theme.backgroundImageUrl ?? '',
    buttonColors: { ...theme.buttonColors },
    buttonOpacity: { ...theme.buttonOpacity },
    nameColor: theme.nameColor ?? '#ffffff',
    nameFont: theme.nameFont ?? 'default',
    gradientOn: Boolean(g?.from && g?.to),
    gradientFrom: g?.from ?? '#c4b5fd',
    gradientTo: g?.to ?? '#fda4af',
    animated: g?.animated === true,
    flowMode: flowModeOrDefault(g?.flowMode),
    flowSpeed: g?.flowSpeed ?? 3.2,
  };
}

function lookGradient(look: EditorLook) {
  if (!look.gradientOn) return undefined;
  return normalizeNameGradient(
    look.animated
      ? { from: look.gradientFrom, to: look.gradientTo, animated: true, flowMode: look.flowMode, flowSpeed: look.flowSpeed }
      : { from: look.gradientFrom, to: look.gradientTo },
  );
}

/** What the preview draws: birthday and city as the editor opened. */
export function previewTheme(look: EditorLook, opened: ProfileTheme): ProfileTheme {
  return {
    color: look.color,
    brightness: look.brightness,
    lightness: look.lightness,
    birthday: opened.birthday,
    birthdayUpdatedAt: opened.birthdayUpdatedAt,
    city: opened.city,
    nameColor: look.nameColor,
    nameFont: look.nameFont,
    nameGradient: lookGradient(look),
    backgroundImageUrl: look.background || undefined,
    buttonColors: { ...look.buttonColors },
    buttonImageUrls: {},
    buttonOpacity: { ...look.buttonOpacity },
  };
}

/** What is saved: birthday and city as stored now (another page edits them), the background as an upload path. */
export function builtTheme(look: EditorLook, user: User | null): ProfileTheme {
  const now = readProfileTheme(user?.profile_extra);
  const bg = look.background.trim();
  return {
    ...previewTheme(look, now),
    backgroundImageUrl: bg && !bg.startsWith('blob:') ? uploadPath(bg) : undefined,
  };
}

export function slotColor(look: EditorLook, slot: Slot): string {
  return slot === 'background' ? look.color : (look.buttonColors[slot] ?? look.color);
}

export function slotOpacity(look: EditorLook, slot: Slot): number {
  return slot === 'background' ? 100 : (look.buttonOpacity[slot] ?? 100);
}

export const clampOpacity = (value: number) => Math.min(100, Math.max(15, Math.round(Number.isFinite(value) ? value : 100)));

export function flowCaption(look: EditorLook): string {
  if (!look.animated) return 'Градиент плавно движется';
  const mode = look.flowMode === 'forward' ? 'Вперёд' : look.flowMode === 'vertical' ? 'Прямо' : 'Туда-сюда';
  return `${mode} · ${look.flowSpeed.toFixed(1)}с`;
}

const HINT_KEY = 'tarnive.profileEditButtonHintDay';

export function localDay(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export const hintShownToday = (now: Date) => readString(HINT_KEY) === localDay(now);
export const markHintShown = (now: Date) => void writeString(HINT_KEY, localDay(now));

/** The availability check answers a flag or a record with one. */
export function readAvailable(answer: unknown): boolean {
  if (typeof answer === 'boolean') return answer;
  return typeof answer === 'object' && answer !== null && (answer as { available?: unknown }).available === true;
}
