// The web app's service worker, run in a sandbox with fake caches, network and clients.
import { beforeEach, describe, expect, it } from 'vitest';
import SOURCE from '../../../public/sw.js?raw';
const ORIGIN = 'https://chat.test';

type Listener = (event: Record<string, unknown>) => void;

function loadWorker(network: (url: string) => Promise<Response>) {
  const listeners = new Map<string, Listener>();
  const store = new Map<string, Response>();
  const shown: Array<{ title: string; options: Record<string, unknown> }> = [];
  const windows: Array<{ url: string; focused: boolean; messages: unknown[] }> = [];
  const opened: string[] = [];
  const keyOf = (req: Request | string) => (typeof req === 'string' ? new URL(req, ORIGIN).href : req.url);
  const caches = {
    open: async () => ({
      put: async (req: Request | string, res: Response) => void store.set(keyOf(req), res),
      add: async (req: string) => void store.set(keyOf(req), await network(keyOf(req))),
    }),
    match: async (req: Request | string) => store.get(typeof req === 'string' ? new URL(req, ORIGIN).href : req.url)?.clone(),
    keys: async () => [],
    delete: async () => true,
  };
  const self = {
    location: { origin: ORIGIN },
    addEventListener: (name: string, fn: Listener) => listeners.set(name, fn),
    registration: { showNotification: async (title: string, options: Record<string, unknown>) => void shown.push({ title, options }) },
    clients: {
      matchAll: async () => windows.map((w) => ({ url: w.url, focus: async () => (w.focused = true), postMessage: (m: unknown) => w.messages.push(m) })),
      openWindow: async (url: string) => void opened.push(url),
      claim: async () => undefined,
    },
    skipWaiting: async () => undefined,
  };
  // The worker's globals are handed in as parameters, so nothing of the test's own scope leaks in.
  new Function('self', 'caches', 'fetch', SOURCE)(self, caches, (req: Request | string) => network(keyOf(req)));
  async function request(path: string, init: { method?: string; navigate?: boolean } = {}) {
    const req = new Request(new URL(path, ORIGIN), { method: init.method ?? 'GET' });
    Object.defineProperty(req, 'mode', { value: init.navigate ? 'navigate' : 'cors' });
    let answer: Promise<Response> | null = null;
    listeners.get('fetch')!({ request: req, respondWith: (p: Promise<Response>) => (answer = p) });
    const settled = answer === null ? null : await (answer as Promise<Response>).catch((e: Error) => e);
    await new Promise((r) => setTimeout(r, 0));
    return settled;
  }
  const fire = async (name: string, event: Record<string, unknown>) => {
    let wait: Promise<unknown> = Promise.resolve();
    listeners.get(name)!({ ...event, waitUntil: (p: Promise<unknown>) => (wait = p) });
    await wait;
  };
  return { request, fire, store, shown, windows, opened };
}

const ok = (body: string, status = 200) => {
  const res = new Response(body, { status });
  Object.defineProperty(res, 'type', { value: 'basic' });
  return res;
};

describe('service worker fetch', () => {
  let online = true;
  let status = 200;
  let sw: ReturnType<typeof loadWorker>;
  beforeEach(() => {
    online = true;
    status = 200;
    sw = loadWorker(async (url) => (online ? ok(`from ${url}`, status) : Promise.reject(new TypeError('Failed to fetch'))));
  });

  it('leaves the API, uploads, other methods and other origins to the browser', async () => {
    for (const path of ['/app/api/v1/chats', '/app/uploads/a.png', '/api/v1/sync', 'https://other.test/app/x.js']) {
      expect(await sw.request(path)).toBeNull();
    }
    expect(await sw.request('/app/x.js', { method: 'POST' })).toBeNull();
    expect(sw.store.size).toBe(0);
  });

  it('caches good answers only, and serves the shell for any offline navigation', async () => {
    await sw.request('/app/');
    status = 500;
    await sw.request('/app/assets/broken.js');
    status = 404;
    await sw.request('/app/missing.js');
    expect([...sw.store.keys()]).toEqual([`${ORIGIN}/app/`]);
    online = false;
    expect(await (await sw.request('/app/settings', { navigate: true }) as Response).text()).toBe(`from ${ORIGIN}/app/`);
    expect(await sw.request('/app/assets/never.js')).toMatchObject({ message: 'offline' });
  });
});

describe('service worker offline start', () => {
  const FILES: Record<string, string> = {
    '/app/': '<script type="module" src="./assets/index-1.js"></script><link rel="stylesheet" href="./assets/index-1.css"><link rel="icon" href="https://cdn.test/x.png">',
    '/app/assets/index-1.css': '@font-face{src:url(./nunito.woff2) format("woff2")} .a{background:url(data:image/png;base64,AA)}',
  };

  it('installs the page with its scripts, styles and their fonts', async () => {
    const sw = loadWorker(async (url) => ok(FILES[new URL(url).pathname] ?? `file ${url}`));
    await sw.fire('install', {});
    expect([...sw.store.keys()].sort()).toEqual(
      ['/app/', '/app/assets/index-1.css', '/app/assets/index-1.js', '/app/assets/nunito.woff2'].map((p) => `${ORIGIN}${p}`),
    );
  });

  it('keeps one entry for the page, whatever the address it was opened with', async () => {
    const sw = loadWorker(async (url) => ok(`from ${url}`));
    await sw.request('/app/?chat_id=a', { navigate: true });
    await sw.request('/app/?chat_id=b&message_id=m', { navigate: true });
    expect([...sw.store.keys()]).toEqual([`${ORIGIN}/app/`]);
  });
});

describe('service worker notifications', () => {
  it('shows a call push titled with the app name, tagged by chat, alerting again', async () => {
    const sw = loadWorker(async () => ok(''));
    await sw.fire('push', { data: { json: () => ({ data: { chat_id: 'c', type: 'call' } }), text: () => '' } });
    expect(sw.shown[0]).toMatchObject({ title: 'TARNIVElkos', options: { tag: 'c', renotify: true, icon: '/app/icons/logo-mark.png' } });
    await sw.fire('push', { data: { json: () => JSON.parse('oops'), text: () => 'просто текст' } });
    expect(sw.shown[1].options.body).toBe('просто текст');
  });

  it('a tap opens the chat in a new window, or hands it to an open one', async () => {
    const sw = loadWorker(async () => ok(''));
    const tap = () => sw.fire('notificationclick', { notification: { close: () => undefined, data: { chat_id: 'c 1', message_id: 'm' } } });
    await tap();
    expect(sw.opened).toEqual([`${ORIGIN}/app/?chat_id=c+1&message_id=m`]);
    sw.windows.push({ url: `${ORIGIN}/app/`, focused: false, messages: [] });
    await tap();
    expect(sw.windows[0]).toMatchObject({ focused: true, messages: [{ type: 'push_opened', payload: { chat_id: 'c 1', message_id: 'm' } }] });
    expect(sw.opened).toHaveLength(1);
  });
});
