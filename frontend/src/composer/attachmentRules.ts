// The attachment sheet's rules that need no screen: limits, what a pick opens, the location text, tap guards.
import { MAX_UPLOAD_BYTES } from '../core/api';
import { itemKindOf, type ItemKind } from '../core/messages';

export const LIMIT_TEXT = 'Файл слишком большой, максимум 50 MB';
export const ALBUM_IMAGES_ONLY = 'Альбом поддерживает только фото';
export const LONG_PRESS_MS = 400;
export const TAP_GUARD_MS = 280;
export const SEND_GUARD_MS = 350;

export const isOversize = (size: number) => size > MAX_UPLOAD_BYTES;
export const kindOfFile = (file: { type: string; name: string }): ItemKind => itemKindOf(file.type, file.name);

export type PickMode = 'album' | 'select' | 'editor';

/** Where picked files open: two or more photos make an album (a selection on phones), anything else the editor. */
export function pickedMode(files: readonly { type: string; name: string }[], desktop: boolean): PickMode {
  if (files.length >= 2 && files.every((f) => kindOfFile(f) === 'image')) return desktop ? 'album' : 'select';
  return 'editor';
}

/** Rounded to 6 decimals and written without padding zeros: 55.75, not 55.750000. */
const coordinate = (n: number) => String(Number(n.toFixed(6)));

/** Build setting: the map service's search page the location link opens. */
const MAP_SEARCH_URL: string = import.meta.env.VITE_KORVALLIN_MAP_SEARCH_URL || 'https://www.openstreetmap.org/search';

export function locationText(latitude: number, longitude: number, mapSearchUrl = MAP_SEARCH_URL): string {
  return `📍 Геопозиция\n${mapSearchUrl}?q=${coordinate(latitude)},${coordinate(longitude)}`;
}

/** Drops a second activation of the same key within `ms`. */
export function createTapGuard(ms: number, now: () => number = () => Date.now()): (key: string) => boolean {
  let last = { key: '', at: -Infinity };
  return (key) => {
    const at = now();
    if (key === last.key && at - last.at < ms) return false;
    last = { key, at };
    return true;
  };
}

export const preparingStatus = (position: number, count: number) =>
  count > 1 ? `Подготовка ${position}/${count}...` : 'Подготовка...';

/** A press that fires after `ms` unless stopped; remembers which key fired, so the ending click is not a tap. */
export function createLongPress(ms: number, onFire: (key: string) => void) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let firedKey = '';
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    start(key: string): void {
      stop();
      firedKey = '';
      timer = setTimeout(() => {
        timer = null;
        firedKey = key;
        onFire(key);
      }, ms);
    },
    stop,
    /** True once for the key whose press fired: the click that ends it is swallowed. */
    takeFired(key: string): boolean {
      const hit = firedKey !== '' && firedKey === key;
      if (hit) firedKey = '';
      return hit;
    },
  };
}

/** Base64 from the device gallery as a file. */
export function base64File(base64: string, name: string, mime: string): File {
  const raw = atob(base64);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
  return new File([bytes], name, { type: mime });
}
