// Where media lives: the API base the host reports, and absolute addresses for media paths.

type ApiWindow = { __KORVALLIN_API__?: unknown };

/** Build setting; empty means the page's own origin. */
const PUBLIC_WEB_ORIGIN: string = import.meta.env.VITE_KORVALLIN_PUBLIC_ORIGIN ?? '';

const dropSlash = (s: string) => (s.endsWith('/') ? s.slice(0, -1) : s);

export function setApiBase(base: string): void {
  const value = dropSlash(base.trim());
  if (value !== '' && typeof window !== 'undefined') (window as ApiWindow).__KORVALLIN_API__ = value;
}

export function mediaBaseUrl(): string {
  const base = typeof window === 'undefined' ? undefined : (window as ApiWindow).__KORVALLIN_API__;
  return dropSlash(typeof base === 'string' ? base.trim() : PUBLIC_WEB_ORIGIN);
}

const LOOPBACK: ReadonlySet<string> = new Set(['localhost', '127.0.0.1', '[::1]', '::1']);

function isLocalDevPage(): boolean {
  if (typeof window === 'undefined') return false;
  const { hostname, port } = window.location;
  return (hostname === 'localhost' || hostname === '127.0.0.1') && port === '5173';
}

export function absoluteMediaUrl(path: string): string {
  const value = path.trim();
  if (value === '') return '';
  if (value.startsWith('data:') || value.startsWith('blob:')) return value;
  if (value.startsWith('http://') || value.startsWith('https://')) {
    try {
      const url = new URL(value);
      // A loopback address written by a development server means "this service's media".
      if (LOOPBACK.has(url.hostname) && !isLocalDevPage()) return `${mediaBaseUrl()}${url.pathname}${url.search}${url.hash}`;
    } catch {
      // not a URL after all: leave it as it is
    }
    return value;
  }
  if (value.startsWith('//')) return `${typeof window === 'undefined' ? 'https:' : window.location.protocol}${value}`;
  return value.startsWith('/') ? `${mediaBaseUrl()}${value}` : `${mediaBaseUrl()}/${value}`;
}
