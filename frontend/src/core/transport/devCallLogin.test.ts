// The developer sign-in page's steps, with the network, the storage and the page's address faked.
import { describe, expect, it } from 'vitest';
import { devCallLogin, devLoginApiBase, type DevLoginTone } from './devCallLogin';

const TOKENS = { access_token: 'a.b.c', refresh_token: 'r', expires_in: 900 };
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

async function run(address: string, answer: () => Promise<Response>) {
  const sent: { url: string; init: RequestInit }[] = [];
  const shown: [string, DevLoginTone][] = [];
  const stored: string[] = [];
  const went: string[] = [];
  await devCallLogin(new URL(address), 'http://127.0.0.1:9/api/v1', {
    fetch: (url, init) => {
      sent.push({ url, init });
      return answer();
    },
    storeTokens: (text) => stored.push(text),
    show: (text, tone) => shown.push([text, tone]),
    go: (url) => went.push(url),
  });
  return { sent, shown, stored, went, last: shown.at(-1) };
}

describe('developer sign-in page', () => {
  it('signs in with the name and password of the address, stores the tokens and opens the app', async () => {
    const r = await run('http://127.0.0.1:8080/app/dev-call-login.html?user=demo&pass=demo12345', async () => json(200, { user: { id: 'u' }, tokens: TOKENS }));
    expect(r.sent).toHaveLength(1);
    expect(r.sent[0].url).toBe('http://127.0.0.1:9/api/v1/auth/login');
    expect(r.sent[0].init).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json' } });
    expect(JSON.parse(String(r.sent[0].init.body))).toEqual({ username: 'demo', password: 'demo12345' });
    expect(r.stored.map((t) => JSON.parse(t))).toEqual([TOKENS]);
    expect(r.shown).toEqual([
      ['Логин demo…', 'info'],
      ['OK: demo. Открываем мессенджер…', 'success'],
    ]);
    expect(r.went).toEqual(['http://127.0.0.1:8080/app/']);
  });

  it.each([
    { name: 'the password defaults to the name; "true" opens the mobile layout', query: 'user=kim&mobile=true', password: 'kim', to: 'http://localhost/app/?mobile' },
    { name: '"1" opens the mobile layout too', query: 'user=kim&pass=x&mobile=1', password: 'x', to: 'http://localhost/app/?mobile' },
    { name: 'any other value opens the app', query: 'user=kim&pass=x&mobile=yes', password: 'x', to: 'http://localhost/app/' },
  ])('$name', async ({ query, password, to }) => {
    const r = await run(`http://localhost/app/dev-call-login.html?${query}`, async () => json(200, TOKENS));
    expect(JSON.parse(String(r.sent[0].init.body)).password).toBe(password);
    expect(r.stored).toHaveLength(1);
    expect(r.went).toEqual([to]);
  });

  it.each([
    { name: 'a refused sign-in', answer: async () => json(401, { error: { code: 'invalid_credentials' } }), text: 'Ошибка 401: {"error":{"code":"invalid_credentials"}}' },
    { name: 'a failure answer that is not JSON', answer: async () => new Response('<h1>502</h1>', { status: 502 }), text: 'Ошибка 502: {}' },
    { name: 'an answer without both tokens', answer: async () => json(200, { tokens: { access_token: 'a' } }), text: 'Нет токенов: {"tokens":{"access_token":"a"}}' },
    { name: 'no network', answer: () => Promise.reject(new TypeError('Failed to fetch')), text: 'Failed to fetch' },
  ])('$name is shown as an error and stores nothing', async ({ answer, text }) => {
    const r = await run('http://127.0.0.1/app/dev-call-login.html?user=demo', answer);
    expect(r.last).toEqual([text, 'error']);
    expect(r.stored).toEqual([]);
    expect(r.went).toEqual([]);
  });

  it('sends nothing from a host name other than the loopback ones, nor without an account name', async () => {
    for (const address of ['http://192.168.1.5/app/dev-call-login.html?user=demo', 'https://chat.example/app/dev-call-login.html?user=demo']) {
      const r = await run(address, async () => json(200, TOKENS));
      expect(r.sent).toEqual([]);
      expect(r.shown).toEqual([['Dev login доступен только на localhost.', 'error']]);
    }
    const nobody = await run('http://127.0.0.1/app/dev-call-login.html', async () => json(200, TOKENS));
    expect(nobody.sent).toEqual([]);
    expect(nobody.last?.[1]).toBe('error');
  });

  it('takes the API base from the address without its trailing slash, else from the built-in or the page origin', () => {
    const q = (s: string) => new URLSearchParams(s);
    expect(devLoginApiBase(q('api=http://10.0.2.2:8080/api/v1/'), '', 'http://localhost')).toBe('http://10.0.2.2:8080/api/v1');
    expect(devLoginApiBase(q(''), 'https://server.example', 'http://localhost')).toBe('https://server.example/api/v1');
    expect(devLoginApiBase(q(''), '', 'http://127.0.0.1:5173')).toBe('http://127.0.0.1:5173/api/v1');
  });
});
