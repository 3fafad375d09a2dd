// What the call widgets show: timer and state texts, failure texts, tile sizes and pop-up placement.
import { readable, type Readable } from 'svelte/store';
import type { User } from '../core/model';
import { isMissingDevice } from '../core/platform';
import type { ActiveCall } from './session';

/** The time, refreshed once a second while someone reads it. */
export const secondTicker = (): Readable<number> =>
  readable(Date.now(), (set) => {
    const timer = setInterval(() => set(Date.now()), 1000);
    return () => clearInterval(timer);
  });

const two = (n: number) => String(n).padStart(2, '0');

/** Minutes and seconds since the start, never below zero; minutes are not wrapped at an hour. */
export function callDurationText(startedAt: number | undefined, now: number): string {
  if (startedAt === undefined || !Number.isFinite(startedAt)) return '00:00';
  const seconds = Math.max(0, Math.floor((now - startedAt) / 1000));
  return `${two(Math.floor(seconds / 60))}:${two(seconds % 60)}`;
}

const LIVE_STATES: ReadonlySet<string> = new Set(['active', 'connecting', 'accepting', 'outgoing']);

/** A call the minimised widgets keep reachable: anything but a ringing incoming one. */
export const isLiveCall = (session: ActiveCall | null): session is ActiveCall => session !== null && LIVE_STATES.has(session.state);

export function overlayStatusText(session: ActiveCall, now: number): string {
  switch (session.state) {
    case 'incoming':
      return 'Входящий звонок';
    case 'outgoing':
      return 'Звоним...';
    case 'accepting':
      return 'Принимаем...';
    case 'connecting':
      return 'Соединение...';
    default:
      return callDurationText(session.startedAt, now);
  }
}

export function chipStateText(session: ActiveCall, now: number): string {
  if (session.state === 'active') return `Идёт звонок · ${callDurationText(session.startedAt, now)}`;
  if (session.state === 'outgoing') return 'Вызов...';
  if (session.state === 'accepting') return 'Принимаем...';
  return 'Соединение...';
}

export function railTimerText(session: ActiveCall, now: number): string {
  if (session.state === 'active') return callDurationText(session.startedAt, now);
  if (session.state === 'outgoing') return 'Вызов';
  if (session.state === 'accepting') return 'Прим.';
  return 'Соед.';
}

export type MediaErrorKind = 'camera' | 'screen';

const BUSY_CAMERA = 'Камера занята другим приложением. Закройте эмулятор или другую программу с камерой и повторите.';
const CAMERA_FALLBACK = 'Не удалось включить камеру. Выберите другое устройство в меню рядом с кнопкой камеры.';
/** The rail is narrow: its two longest camera texts are cut short. */
const SHORT_CAMERA: Readonly<Record<string, string>> = {
  [BUSY_CAMERA]: 'Камера занята другим приложением.',
  [CAMERA_FALLBACK]: 'Не удалось включить камеру.',
};

function errorParts(error: unknown): { name: string; message: string } {
  const name = typeof DOMException !== 'undefined' && error instanceof DOMException ? error.name : '';
  const message = error instanceof Error ? error.message : String(error ?? '');
  return { name, message: message.toLowerCase() };
}

export function callMediaErrorText(error: unknown, kind: MediaErrorKind, short = false): string {
  const { name, message } = errorParts(error);
  const has = (...words: string[]) => words.some((w) => message.includes(w));
  if (kind === 'screen') {
    if (has('peer_screen_share_unsupported')) return 'Пользователь с телефона не может смотреть демонстрацию экрана.';
    if (has('screen_share_wait_for_connection')) return 'Дождитесь соединения перед запуском демонстрации экрана.';
    if (has('screen_capture_timeout')) return 'Не удалось захватить экран. Попробуйте 720p/30 FPS или перезапустите приложение.';
    if (name === 'NotAllowedError' || name === 'AbortError') return 'Демонстрация экрана отменена или доступ запрещён.';
    if (has('exception', 'unexpected', 'invalidstate', 'failed to execute')) {
      return 'Не удалось запустить демонстрацию экрана. Попробуйте без звука системы или другой источник.';
    }
    return 'Не удалось запустить демонстрацию экрана.';
  }
  let text = CAMERA_FALLBACK;
  if (name === 'NotAllowedError' || name === 'SecurityError') text = 'Нет доступа к камере. Разрешите доступ в настройках системы.';
  else if (isMissingDevice(error)) text = 'Камера не найдена. Проверьте подключение устройства.';
  else if (name === 'NotReadableError' || name === 'AbortError' || has('could not start video source', 'device in use')) text = BUSY_CAMERA;
  return short ? (SHORT_CAMERA[text] ?? text) : text;
}

export interface TileSizing {
  readonly layout: 'row' | 'compact';
  readonly size: number;
}

const TILE_GAP = 6;
const RESERVED_HEIGHT = 96;

const minimumTile = (n: number) => (n <= 6 ? 108 : n <= 8 ? 88 : 72);
const maximumTile = (n: number) => (n === 1 ? 360 : n === 2 ? 280 : n === 3 ? 210 : n === 4 ? 188 : n <= 6 ? 168 : n <= 8 ? 140 : 116);

/** The tile size for `count` tiles in a container `width` wide whose parent is `height` high (0: unknown). */
export function tileSizing(count: number, width: number, height: number): TileSizing | null {
  if (count <= 0 || !(width > 0)) return null;
  const min = minimumTile(count);
  const max = maximumTile(count);
  const rowHeight = height > 0 ? Math.max(min, height - RESERVED_HEIGHT) : Infinity;
  const twoRowHeight = height > 0 ? Math.max(min, (height - RESERVED_HEIGHT - TILE_GAP) / 2) : Infinity;
  const single = Math.min(max, rowHeight, (width - (count - 1) * TILE_GAP) / count);
  if (count <= 2 || single >= min) return { layout: 'row', size: Math.round(Math.max(min, single)) };
  const columns = Math.max(1, Math.ceil(count / 2));
  const size = Math.max(min, Math.min(max, twoRowHeight, (width - (columns - 1) * TILE_GAP) / columns));
  return { layout: 'compact', size: Math.round(size) };
}

export const VOLUME_MENU_WIDTH = 248;
const VOLUME_MENU_HEIGHT = 168;
const EDGE = 12;

/** The volume menu's corner at the pointer, kept inside the window. */
export function volumeMenuPosition(x: number, y: number, windowWidth: number, windowHeight: number): { left: number; top: number } {
  const safe = (v: number) => (Number.isFinite(v) ? v : 0);
  return {
    left: Math.min(Math.max(EDGE, windowWidth - VOLUME_MENU_WIDTH - EDGE), Math.max(EDGE, safe(x))),
    top: Math.min(Math.max(EDGE, windowHeight - VOLUME_MENU_HEIGHT - EDGE), Math.max(EDGE, safe(y))),
  };
}

const sameId = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** A group member known only by id from the call's presence. */
export const placeholderUser = (id: string): User => ({ id, first_name: id.slice(0, 8), last_name: '', username: '', avatar_url: '', is_online: false });

export const RINGING_TIMEOUT_MS = 30_000;
export const MAX_TILES = 10;

/** Everyone the overlay shows, local user first, before the focus order and the ten-tile cut. */
export function shownParticipants(session: ActiveCall | null, localUser: User | null, presenceIds: readonly string[], ringingTimedOut: boolean): User[] {
  if (!session) return [];
  const isLocal = (u: User) => localUser !== null && sameId(u.id, localUser.id);
  const seen = new Set<string>();
  const unique = (users: readonly User[]) =>
    users.filter((u) => {
      const key = u.id.trim().toLowerCase();
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
  const base = session.participants && session.participants.length > 0 ? session.participants : [session.peer];
  const candidates = unique(base).filter((u) => !isLocal(u));
  const head = localUser ? [localUser] : [];
  if (session.isGroup) {
    const known = new Set([...head, ...candidates].map((u) => u.id.trim().toLowerCase()));
    const extra = presenceIds.filter((id) => id.trim() !== '' && !known.has(id.trim().toLowerCase())).map(placeholderUser);
    seen.clear();
    return unique([...head, ...candidates, ...extra]);
  }
  if (session.participants && session.participants.length > 0) {
    const all = [...head, ...candidates];
    return ringingTimedOut ? all.slice(0, 1) : all;
  }
  const list = [...head];
  if (!ringingTimedOut && !isLocal(session.peer)) list.push(session.peer);
  return list.length > 0 ? list : [session.peer];
}
