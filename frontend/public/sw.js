// Service worker of the web app under /app/: the application shell stays available offline,
// and web push messages become notifications. Only good answers of the app's own files are cached.
const APP_PREFIX = '/app/';
const CACHE_PREFIX = 'tarnivelkos-web-';
const CACHE_NAME = `${CACHE_PREFIX}v3-20261217`;
const DEFAULT_ICON = '/app/icons/logo-mark.png';
const APP_TITLE = 'TARNIVElkos';

// An error page or a partial answer must never stand in for the real file later.
const cacheable = (response) => response.status === 200 && response.type === 'basic';

/** The app's own files a page or a style sheet links to: scripts, styles, fonts, images. */
function linkedFiles(text, base) {
  const found = new Set();
  for (const m of text.matchAll(/(?:src|href)="([^"]+)"|url\(\s*['"]?([^'")]+)['"]?\s*\)/g)) {
    const ref = m[1] || m[2];
    if (!ref || ref.startsWith('data:')) continue;
    const url = new URL(ref, base);
    if (url.origin === self.location.origin && url.pathname.startsWith(APP_PREFIX)) found.add(url.href);
  }
  return [...found];
}

/** The chunks a script loads later ("./x.js" beside it, or "assets/x.js" of the app): screens load on first use. */
function importedChunks(text, href, base) {
  const found = new Set();
  for (const m of text.matchAll(/["'`](\.\/[\w.-]+\.(?:js|css)|assets\/[\w.-]+\.(?:js|css))["'`]/g)) {
    found.add(new URL(m[1], m[1].startsWith('assets/') ? base : href).href);
  }
  return [...found];
}

/** Stores the page and everything it can need to draw (its scripts and the chunks they load later, styles and
 * their fonts) for an offline start: chunks fetched before this worker took the page would be missing otherwise. */
async function precacheShell() {
  const cache = await caches.open(CACHE_NAME);
  const base = new URL(APP_PREFIX, self.location.origin).href;
  const page = await fetch(base, { cache: 'no-cache' });
  if (!cacheable(page)) return;
  await cache.put(APP_PREFIX, page.clone());
  const seen = new Set();
  const store = async (href) => {
    if (seen.has(href)) return;
    seen.add(href);
    const response = await fetch(href);
    if (!cacheable(response)) return;
    await cache.put(href, response.clone());
    if (href.endsWith('.css')) {
      const fonts = linkedFiles(await response.text(), href);
      await Promise.all(fonts.map((font) => cache.add(font).catch(() => undefined)));
    } else if (href.endsWith('.js')) {
      await Promise.all(importedChunks(await response.text(), href, base).map(store));
    }
  };
  await Promise.all(linkedFiles(await page.text(), base).map(store));
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    precacheShell()
      .catch(() => undefined)
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith(CACHE_PREFIX) && n !== CACHE_NAME).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

/** The app's own files: GET, same origin, under the prefix, and neither the API nor uploads. */
function isAppFile(request) {
  if (request.method !== 'GET') return false;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || !url.pathname.startsWith(APP_PREFIX)) return false;
  const rest = url.pathname.slice(APP_PREFIX.length);
  return !rest.startsWith('api/') && !rest.startsWith('uploads/');
}

async function fromCache(request) {
  const cached = await caches.match(request);
  if (cached) return cached;
  if (request.mode === 'navigate') {
    const shell = await caches.match(APP_PREFIX);
    if (shell) return shell;
  }
  throw new Error('offline');
}

async function networkFirst(request) {
  let response;
  try {
    response = await fetch(request);
  } catch {
    return fromCache(request);
  }
  if (cacheable(response)) {
    // Every navigation ("/app/?chat_id=…") is the same page: one entry, not one per address.
    const key = request.mode === 'navigate' ? APP_PREFIX : request;
    const copy = response.clone();
    caches
      .open(CACHE_NAME)
      .then((cache) => cache.put(key, copy))
      .catch(() => undefined);
  }
  return response;
}

self.addEventListener('fetch', (event) => {
  if (isAppFile(event.request)) event.respondWith(networkFirst(event.request));
});

function readPush(event) {
  if (!event.data) return {};
  try {
    const value = event.data.json();
    return value && typeof value === 'object' ? value : { body: String(value) };
  } catch {
    return { body: event.data.text() };
  }
}

self.addEventListener('push', (event) => {
  const message = readPush(event);
  const data = message.data && typeof message.data === 'object' ? message.data : {};
  const tag = data.chat_id || data.call_id || undefined;
  event.waitUntil(
    self.registration.showNotification(message.title || data.title || APP_TITLE, {
      body: message.body || data.body || '',
      icon: message.icon || DEFAULT_ICON,
      badge: message.badge || DEFAULT_ICON,
      data,
      tag,
      renotify: Boolean(tag) && data.type === 'call',
    }),
  );
});

function targetUrl(data) {
  const url = new URL(APP_PREFIX, self.location.origin);
  if (data.chat_id) {
    url.searchParams.set('chat_id', String(data.chat_id));
    if (data.message_id) url.searchParams.set('message_id', String(data.message_id));
  }
  return url.href;
}

self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  const data = event.notification.data || {};
  event.waitUntil(
    self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then((windows) => {
      const open = windows.find((w) => w.url.includes(APP_PREFIX) && 'focus' in w);
      if (open) {
        open.postMessage({ type: 'push_opened', payload: data });
        return open.focus();
      }
      return self.clients.openWindow(targetUrl(data));
    }),
  );
});
