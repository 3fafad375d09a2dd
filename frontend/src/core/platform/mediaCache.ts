// Turns a media URL into one the page can show: the host's media cache on desktop, Cache Storage on the web.
import { logMedia } from './devLog';
import { absoluteMediaUrl } from './mediaUrl';
import { currentTransport } from '../transport/transport';
import { deleteWebMediaCache } from '../transport/webMedia';

const resolved = new Map<string, string>();
const pending = new Map<string, Promise<string>>();

export function errorDescription(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (typeof value === 'string') return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

export function resolveMediaUrl(url: string, mime?: string): Promise<string> {
  const u = absoluteMediaUrl(url);
  if (u === '') return Promise.resolve('');
  if (u.startsWith('blob:') || u.startsWith('data:')) return Promise.resolve(u);
  const done = resolved.get(u);
  if (done !== undefined) return Promise.resolve(done);
  const running = pending.get(u);
  if (running) return running;
  const job = currentTransport().mediaShownUrl(u, mime).then(
    (shown) => {
      resolved.set(u, shown);
      pending.delete(u);
      return shown;
    },
    (error: unknown) => {
      pending.delete(u);
      logMedia('media cache load failed', { url: u, error: errorDescription(error) });
      throw error;
    },
  );
  pending.set(u, job);
  return job;
}

export function prefetchMedia(url: string | null | undefined): void {
  if (!url) return;
  resolveMediaUrl(url).catch(() => undefined);
}

export function cachedMediaUrl(url: string): string | undefined {
  return resolved.get(absoluteMediaUrl(url));
}

/** After an upload the uploaded URL shows the local blob without a download. */
export function primeMediaUrl(url: string, shown: string): void {
  if (url && shown) resolved.set(absoluteMediaUrl(url), shown);
}

export async function clearMediaCaches(): Promise<void> {
  resolved.clear();
  pending.clear();
  await deleteWebMediaCache();
}
