// The device gallery (Android only), fetched once and shared: the sheet and the chat screen's prefetch ask here.
import { api } from '../core/api';
import { isRecord, textOr } from '../core/model';
import { isAndroid, logMedia, errorDescription } from '../core/platform';

export const GALLERY_LIMIT = 240;
const CACHE_VERSION = 2;

export interface DeviceMediaRecord {
  readonly uri: string;
  readonly name: string;
  readonly mime: string;
  readonly size: number;
  readonly kind: 'image' | 'video' | 'audio' | 'other';
  readonly thumbnail_base64?: string;
}

let cache: { list: readonly DeviceMediaRecord[]; limit: number; version: number } | null = null;
let inFlight: Promise<readonly DeviceMediaRecord[]> | null = null;

function readRecord(raw: unknown): DeviceMediaRecord | null {
  if (!isRecord(raw) || textOr(raw.uri).trim() === '') return null;
  const mime = textOr(raw.mime);
  const given = (['image', 'video', 'audio'] as const).find((k) => k === raw.kind);
  const kind = given ?? mime.startsWith('image/') ? 'image' : mime.startsWith('video/') ? 'video' : mime.startsWith('audio/') ? 'audio' : 'other';
  const size = typeof raw.size === 'number' && Number.isFinite(raw.size) && raw.size > 0 ? raw.size : 0;
  const thumb = textOr(raw.thumbnail_base64);
  return { uri: textOr(raw.uri), name: textOr(raw.name), mime, size, kind, ...(thumb ? { thumbnail_base64: thumb } : {}) };
}

/** A host that has no gallery answers "not found": that is an empty gallery, not a failure. */
const isNotFound = (error: unknown) => /not[ _]found/i.test(errorDescription(error));

export function deviceMediaList(limit = GALLERY_LIMIT): Promise<readonly DeviceMediaRecord[]> {
  if (cache && cache.list.length > 0 && cache.limit >= limit && cache.version === CACHE_VERSION) return Promise.resolve(cache.list);
  if (inFlight) return inFlight;
  const job = api
    .listDeviceMedia(limit)
    .then(
      (answer) => {
        const raw = isRecord(answer) && Array.isArray(answer.items) ? answer.items : Array.isArray(answer) ? answer : [];
        return raw.map(readRecord).filter((r): r is DeviceMediaRecord => r !== null);
      },
      (error: unknown) => {
        if (isNotFound(error)) return [];
        throw error;
      },
    )
    .then((list) => {
      cache = { list, limit, version: CACHE_VERSION };
      return list;
    })
    .finally(() => {
      inFlight = null;
    });
  inFlight = job;
  return job;
}

export const cachedDeviceMedia = (): readonly DeviceMediaRecord[] => cache?.list ?? [];

/** The chat screen warms the gallery on Android when access was granted before; it never prompts. */
export function prefetchDeviceMedia(): void {
  if (!isAndroid() || cache || inFlight) return;
  void api
    .checkMediaPermission()
    .then((granted) => (granted === true || (isRecord(granted) && granted.granted === true) ? deviceMediaList() : null))
    .catch((error: unknown) => logMedia('device media prefetch failed', { error: errorDescription(error) }));
}

export function resetDeviceMediaList(): void {
  cache = null;
  inFlight = null;
}
