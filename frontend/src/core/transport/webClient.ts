// Web mode's API client: server base, browser-kept tokens, one request helper with time limits and renewal.
import { isRecord } from '../model/guards';
import { readKeyed, recordOrEmpty } from '../model/readers';
import { makeApiError } from '../platform/errors';
import { platformKind } from '../platform/platform';
import { readJson, removeKey, writeJson } from '../platform/storage';

export interface WebTokens {
  readonly access_token: string;
  readonly refresh_token: string;
  readonly [other: string]: unknown;
}

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

const TOKENS_KEY = 'brenvask.web.tokens';
const AUTH_LIMIT_MS = 12_000;
const DEFAULT_LIMIT_MS = 20_000;
const EXPIRY_MARGIN_MS = 30_000;

/** Build setting; empty means the page's own origin, which is how the fake server serves /app/. */
const BUILT_IN_ORIGIN: string = import.meta.env.VITE_KORVALLIN_SERVER_ORIGIN ?? '';

const dropSlash = (s: string) => (s.endsWith('/') ? s.slice(0, -1) : s);

export function webApiBase(): string {
  const override = typeof window === 'undefined' ? '' : (window as { __KORVALLIN_API__?: unknown }).__KORVALLIN_API__;
  return dropSlash(typeof override === 'string' && override !== '' ? override : BUILT_IN_ORIGIN);
}

export function webSocketBase(): string {
  const base = webApiBase();
  if (base.startsWith('https://')) return `wss://${base.slice(8)}`;
  if (base.startsWith('http://')) return `ws://${base.slice(7)}`;
  if (base === '' && typeof window !== 'undefined') {
    return `${window.location.protocol === 'https:' ? 'wss:' : 'ws:'}//${window.location.host}`;
  }
  return base;
}

export function readWebTokens(): WebTokens | null {
  const value = readJson(TOKENS_KEY);
  return readKeyed<WebTokens>(value, 'access_token');
}

/** Stores the pair, or removes it for null; a failing write fails the caller. */
export function writeWebTokens(tokens: WebTokens | null | undefined): void {
  if (tokens === null || tokens === undefined) {
    removeKey(TOKENS_KEY);
    return;
  }
  if (typeof localStorage === 'undefined') return;
  if (!writeJson(TOKENS_KEY, tokens)) throw new Error('could not store the session tokens');
}

/** Reads (never verifies) the JWT expiry; anything unreadable counts as expired. */
export function isWebTokenExpired(token: string, now = Date.now()): boolean {
  const part = token.split('.')[1];
  if (!part) return true;
  try {
    let b64 = part.replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4) b64 += '=';
    const payload = JSON.parse(atob(b64)) as { exp?: unknown };
    const exp = Number(payload.exp);
    if (!exp) return true;
    return exp * 1000 <= now + EXPIRY_MARGIN_MS;
  } catch {
    return true;
  }
}

const timeoutError = () =>
  makeApiError('network', 0, 'Сервер не отвечает. Проверь VPN/интернет и попробуй снова', 'timeout');
const networkError = () => makeApiError('network', 0, 'Нет связи с сервером. Проверь VPN/интернет', 'network');

function parseJson(text: string): unknown {
  return text === '' ? null : (JSON.parse(text) as unknown);
}

function errorFields(status: number, json: unknown): { message: string; code?: string } {
  const body = recordOrEmpty(json);
  const err = body.error;
  if (isRecord(err)) {
    const e = err;
    const code = typeof e.code === 'string' ? e.code : undefined;
    if (typeof e.message === 'string') return { message: e.message, code };
    if (typeof body.message === 'string') return { message: body.message, code };
    return { message: `HTTP ${status}`, code };
  }
  if (typeof body.message === 'string') return { message: body.message };
  if (typeof err === 'string') return { message: err };
  return { message: `HTTP ${status}` };
}

export interface WebClientOptions {
  /** Injected for tests; the page uses the browser's fetch. */
  readonly fetch?: typeof fetch;
}

export interface AuthAnswer {
  readonly status: number;
  readonly json: Record<string, unknown>;
}

/** The renewal answers that refuse the refresh token itself. */
const REFUSALS: ReadonlySet<number> = new Set([401, 403]);

export type WebClient = ReturnType<typeof createWebClient>;

export function createWebClient(options: WebClientOptions = {}) {
  let pendingRefresh: Promise<WebTokens> | null = null;

  /** One fetch under a time limit that covers the wait for the response headers only. */
  async function send(url: string, init: RequestInit, limitMs: number): Promise<Response> {
    const doFetch = options.fetch ?? globalThis.fetch;
    const abort = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      abort.abort();
    }, limitMs);
    try {
      return await doFetch(url, { ...init, signal: abort.signal });
    } catch {
      throw timedOut ? timeoutError() : networkError();
    } finally {
      clearTimeout(timer);
    }
  }

  /** Sign-in and renewal requests: JSON only, no bearer, no platform header, the auth time limit. */
  async function postAuth(path: string, body: unknown): Promise<AuthAnswer> {
    const response = await send(
      `${webApiBase()}/api/v1${path}`,
      { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) },
      AUTH_LIMIT_MS,
    );
    let json: unknown = null;
    try {
      json = parseJson(await response.text());
    } catch {
      json = null;
    }
    const record = { ...recordOrEmpty(json) };
    return { status: response.status, json: record };
  }

  async function renew(): Promise<WebTokens> {
    const stored = readWebTokens();
    const sent = stored?.refresh_token;
    if (!sent) throw makeApiError('unauthenticated', 401, 'missing refresh token');
    // A network failure leaves the stored pair alone: being offline is not being signed out.
    const answer = await postAuth('/auth/refresh', { refresh_token: sent });
    const tokens = readKeyed<WebTokens>(answer.json.tokens, 'access_token', 'refresh_token');
    const ok = answer.status >= 200 && answer.status < 300;
    if (ok && tokens) {
      writeWebTokens(tokens);
      return tokens;
    }
    // Only a refused refresh token ends the session; a failing server leaves the stored pair for the next try.
    if (!REFUSALS.has(answer.status)) throw makeApiError('http', answer.status, `session refresh failed: HTTP ${answer.status}`);
    // The refresh token itself was refused: the session is over, and callers must see it as such.
    const now = readWebTokens();
    if (now?.refresh_token === sent) {
      writeWebTokens(null);
      throw makeApiError('unauthenticated', answer.status, 'session refresh failed');
    }
    if (now?.access_token) return now;
    throw makeApiError('unauthenticated', answer.status, 'session refresh failed');
  }

  function refreshWebTokens(): Promise<WebTokens> {
    pendingRefresh ??= renew().finally(() => {
      pendingRefresh = null;
    });
    return pendingRefresh;
  }

  async function webRequest(
    method: HttpMethod,
    path: string,
    body?: unknown,
    withAuth = true,
    allowRetry = true,
  ): Promise<unknown> {
    const headers: Record<string, string> = { 'X-Client-Platform': platformKind() };
    const token = withAuth ? readWebTokens()?.access_token : undefined;
    if (token) headers.Authorization = `Bearer ${token}`;
    const isForm = typeof FormData !== 'undefined' && body instanceof FormData;
    if (body !== undefined && !isForm) headers['Content-Type'] = 'application/json';
    const init: RequestInit = { method, headers };
    if (body !== undefined) init.body = isForm ? (body as FormData) : JSON.stringify(body);
    const limit = path.startsWith('/auth/') ? AUTH_LIMIT_MS : DEFAULT_LIMIT_MS;
    const response = await send(`${webApiBase()}/api/v1${path}`, init, limit);
    const status = response.status;
    const ok = status >= 200 && status < 300;
    const text = await response.text();
    // The status is judged before the body: a proxy's HTML page is still a 401 or a 502.
    if (status === 401 && withAuth && allowRetry) {
      // A request that left before a renewal finished only needs the new token, not another renewal.
      if (!token || readWebTokens()?.access_token === token) await refreshWebTokens();
      return webRequest(method, path, body, withAuth, false);
    }
    let json: unknown = null;
    try {
      json = parseJson(text);
    } catch (error) {
      if (ok) throw error;
    }
    if (!ok) {
      const { message, code } = errorFields(status, json);
      // Only a refused renewal ends the session (the renewal says so itself); a 401 after a
      // renewal that worked, or a public request's 401 (a wrong password), is the server's answer.
      throw makeApiError('http', status, message, code);
    }
    return json;
  }

  return { webRequest, refreshWebTokens, postAuth };
}
