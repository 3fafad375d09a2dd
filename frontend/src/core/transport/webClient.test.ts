// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createWebClient, isWebTokenExpired, readWebTokens, webApiBase, webSocketBase, writeWebTokens } from './webClient';

const b64url = (v: unknown) => btoa(JSON.stringify(v)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const jwt = (payload: unknown) => `h.${b64url(payload)}.s`;
const json = (status: number, body: unknown) =>
  new Response(body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body), { status });

type Call = { url: string; init: RequestInit };

function fakeFetch(answer: (call: Call) => Response | Promise<Response>) {
  const calls: Call[] = [];
  const fn = vi.fn((url: string, init: RequestInit) => {
    const call = { url, init };
    calls.push(call);
    return Promise.resolve(answer(call));
  });
  return { calls, fetch: fn as unknown as typeof fetch };
}

/** A fetch that only ends when its signal aborts, like a server that never answers. */
const hangingFetch = ((_url: string, init: RequestInit) =>
  new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new Error('aborted'))))) as unknown as typeof fetch;

beforeEach(() => {
  localStorage.clear();
  (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__ = 'http://api.test/';
});
afterEach(() => {
  vi.useRealTimers();
  delete (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__;
});

describe('addresses and tokens', () => {
  it('drops the trailing slash and derives the socket scheme', () => {
    expect(webApiBase()).toBe('http://api.test');
    expect(webSocketBase()).toBe('ws://api.test');
    (window as { __KORVALLIN_API__?: string }).__KORVALLIN_API__ = '';
    expect(webApiBase()).toBe('');
    expect(webSocketBase()).toBe(`ws://${window.location.host}`);
  });

  it.each([
    ['20 s ahead', () => jwt({ exp: Math.floor(Date.now() / 1000) + 20 }), true],
    ['an hour ahead', () => jwt({ exp: Math.floor(Date.now() / 1000) + 3600 }), false],
    ['without exp', () => jwt({ uid: 'u' }), true],
    ['not a JWT', () => 'opaque', true],
    ['broken payload', () => 'a.%%%.c', true],
  ])('a token %s counts as expired: %s', (_name, token, expired) => {
    expect(isWebTokenExpired(token())).toBe(expired);
  });

  it('reads nothing from a corrupt stored pair', () => {
    localStorage.setItem('brenvask.web.tokens', '{nope');
    expect(readWebTokens()).toBeNull();
  });
});

describe('webRequest', () => {
  it('sends the platform header, the bearer token and JSON, and answers null for an empty body', async () => {
    writeWebTokens({ access_token: 'A', refresh_token: 'R' });
    const f = fakeFetch(() => json(200, undefined));
    await expect(createWebClient({ fetch: f.fetch }).webRequest('POST', '/chats/direct', { user_id: 'u' })).resolves.toBeNull();
    expect(f.calls[0].url).toBe('http://api.test/api/v1/chats/direct');
    expect(f.calls[0].init.headers).toEqual({
      'X-Client-Platform': 'web',
      Authorization: 'Bearer A',
      'Content-Type': 'application/json',
    });
    expect(f.calls[0].init.body).toBe('{"user_id":"u"}');
  });

  it.each([
    [{ error: 'banned' }, 403, { kind: 'http', status: 403, message: 'banned' }, undefined],
    [{ error: { code: 'name_taken', message: 'Занято' } }, 409, { kind: 'http', message: 'Занято', code: 'name_taken' }, 'name_taken'],
    ['<html>bad gateway</html>', 502, { kind: 'http', status: 502, message: 'HTTP 502' }, undefined],
    ['', 500, { message: 'HTTP 500' }, undefined],
  ])('turns error body %j into an ApiError', async (body, status, expected, code) => {
    const f = fakeFetch(() => json(status, body));
    const failure = await createWebClient({ fetch: f.fetch }).webRequest('GET', '/x').catch((e: unknown) => e);
    expect(failure).toMatchObject(expected);
    expect((failure as { code?: string }).code).toBe(code);
  });

  it.each([
    ['/auth/login', 12_000],
    ['/chats', 20_000],
  ])('gives up on %s after %d ms with the timeout words', async (path, limit) => {
    vi.useFakeTimers();
    const pending = createWebClient({ fetch: hangingFetch }).webRequest('GET', path).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(limit - 1);
    let settled = false;
    void pending.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toMatchObject({
      kind: 'network',
      status: 0,
      code: 'timeout',
      message: 'Сервер не отвечает. Проверь VPN/интернет и попробуй снова',
    });
  });

  it('renews on a 401 whose body is not JSON, like on any 401', async () => {
    writeWebTokens({ access_token: 'A', refresh_token: 'R' });
    const f = fakeFetch(({ url, init }) => {
      if (url.endsWith('/auth/refresh')) return json(200, { tokens: { access_token: 'B', refresh_token: 'R2' } });
      return (init.headers as Record<string, string>).Authorization === 'Bearer B' ? json(200, { ok: true }) : json(401, 'Unauthorized');
    });
    await expect(createWebClient({ fetch: f.fetch }).webRequest('GET', '/sync')).resolves.toEqual({ ok: true });
    expect(f.calls).toHaveLength(3);
  });

  it('ends the session only when the renewal itself is refused', async () => {
    writeWebTokens({ access_token: 'A', refresh_token: 'R' });
    const f = fakeFetch(({ url }) =>
      url.endsWith('/auth/refresh') ? json(401, { error: { code: 'invalid_refresh_token', message: 'used' } }) : json(401, {}),
    );
    await expect(createWebClient({ fetch: f.fetch }).webRequest('GET', '/sync')).rejects.toMatchObject({ kind: 'unauthenticated' });
    expect(readWebTokens()).toBeNull();
  });

  it('answers a public 401 (a wrong password) as an ordinary error, not as a refused session', async () => {
    const f = fakeFetch(() => json(401, { error: { code: 'invalid_credentials', message: 'Неверный пароль' } }));
    await expect(createWebClient({ fetch: f.fetch }).webRequest('POST', '/auth/register', {}, false)).rejects.toMatchObject({
      kind: 'http',
      status: 401,
      code: 'invalid_credentials',
    });
    expect(f.calls).toHaveLength(1);
  });
});

describe('token renewal', () => {
  it('renews once for concurrent 401s and resends each request once', async () => {
    writeWebTokens({ access_token: 'old', refresh_token: 'R1' });
    const f = fakeFetch(({ url, init }) => {
      if (url.endsWith('/auth/refresh')) return json(200, { tokens: { access_token: 'new', refresh_token: 'R2' } });
      const auth = (init.headers as Record<string, string>).Authorization;
      return auth === 'Bearer new' ? json(200, { ok: url }) : json(401, { error: { code: 'token_expired', message: 'expired' } });
    });
    const client = createWebClient({ fetch: f.fetch });
    await Promise.all([client.webRequest('GET', '/a'), client.webRequest('GET', '/b')]);
    expect(f.calls.filter((c) => c.url.endsWith('/auth/refresh'))).toHaveLength(1);
    expect(f.calls).toHaveLength(5);
    expect(readWebTokens()).toEqual({ access_token: 'new', refresh_token: 'R2' });
  });

  it('fails a second 401 after renewal without renewing again', async () => {
    writeWebTokens({ access_token: 'old', refresh_token: 'R1' });
    const f = fakeFetch(({ url }) =>
      url.endsWith('/auth/refresh')
        ? json(200, { tokens: { access_token: 'new', refresh_token: 'R2' } })
        : json(401, { error: { code: 'unauthorized', message: 'no' } }),
    );
    // The renewal worked, so the session stands: the 401 is the server's answer to this request.
    await expect(createWebClient({ fetch: f.fetch }).webRequest('GET', '/a')).rejects.toMatchObject({ kind: 'http', status: 401 });
    expect(f.calls.map((c) => c.url.replace('http://api.test/api/v1', ''))).toEqual(['/a', '/auth/refresh', '/a']);
  });

  it('signs out only when the refused refresh token is still the stored one', async () => {
    writeWebTokens({ access_token: 'A', refresh_token: 'R1' });
    const refused = fakeFetch(() => json(401, { error: { code: 'invalid_refresh_token', message: 'used' } }));
    await expect(createWebClient({ fetch: refused.fetch }).refreshWebTokens()).rejects.toThrow('session refresh failed');
    expect(readWebTokens()).toBeNull();

    writeWebTokens({ access_token: 'A', refresh_token: 'R1' });
    const raced = fakeFetch(() => {
      writeWebTokens({ access_token: 'B', refresh_token: 'R2' });
      return json(401, {});
    });
    await expect(createWebClient({ fetch: raced.fetch }).refreshWebTokens()).resolves.toEqual({ access_token: 'B', refresh_token: 'R2' });
  });

  it.each([500, 503, 429])('keeps the stored pair when the renewal is answered %s', async (status) => {
    writeWebTokens({ access_token: 'A', refresh_token: 'R1' });
    const failing = fakeFetch(() => json(status, { error: { code: 'internal', message: 'down' } }));
    await expect(createWebClient({ fetch: failing.fetch }).refreshWebTokens()).rejects.toMatchObject({ kind: 'http', status });
    expect(readWebTokens()).toEqual({ access_token: 'A', refresh_token: 'R1' });
  });

  it('keeps the stored pair when the renewal cannot reach the server, and limits its wait', async () => {
    vi.useFakeTimers();
    writeWebTokens({ access_token: 'A', refresh_token: 'R1' });
    const pending = createWebClient({ fetch: hangingFetch }).refreshWebTokens().catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(await pending).toMatchObject({ kind: 'network', code: 'timeout' });
    expect(readWebTokens()).toEqual({ access_token: 'A', refresh_token: 'R1' });
    localStorage.clear();
    await expect(createWebClient({ fetch: hangingFetch }).refreshWebTokens()).rejects.toThrow('missing refresh token');
  });
});
