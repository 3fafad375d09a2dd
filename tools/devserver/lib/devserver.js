// One fake-server instance on a loopback port: its store, realtime hub,
// request handlers and, in demo mode, the QR auto-approval.
import http from 'node:http';
import { approveQrLogin } from './api/qr.js';
import { seedDemoChains } from './chains/index.js';
import { createConference } from './conference/index.js';
import { findAccount, findAccountByName } from './domain/users.js';
import { createHandlers } from './http/handlers.js';
import { createHub } from './realtime/hub.js';
import { createRelay } from './realtime/relay.js';
import { DEMO_USERNAME, seedDemo, seedLarge } from './seed.js';
import { seedDemoMedia } from './media_seed.js';
import { createStaticHandler } from './static.js';
import { keepStateFile, readStateFile } from './state_file.js';
import { createStore, resetStore } from './store.js';

const QR_AUTO_APPROVE_MS = 3000;

export const DEFAULTS = { port: 0, accessTtlSeconds: 900, refreshTtlSeconds: 30 * 24 * 3600, refreshGraceSeconds: 30, qrTtlSeconds: 120, pingSeconds: 25, pongTimeoutSeconds: 20 };

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`));
  });
}

async function listenOnSavedPort(server, saved, port) {
  if (!saved?.port || port !== 0) return listen(server, port);
  // The saved data holds links with the old port: keep it when it is still free.
  return listen(server, saved.port).catch(() => listen(server, 0));
}

// options: DEFAULTS plus demo, large, appDir, stateFile and log(line) for notes to people.
export async function startServer(options = {}) {
  const opts = { ...DEFAULTS, ...options };
  const settings = {
    accessTtlMs: opts.accessTtlSeconds * 1000,
    refreshTtlMs: opts.refreshTtlSeconds * 1000,
    refreshGraceMs: opts.refreshGraceSeconds * 1000,
    qrTtlMs: opts.qrTtlSeconds * 1000,
    publicUrl: '',
  };
  const store = createStore(settings);
  const hub = createHub(store, { pingMs: opts.pingSeconds * 1000, pongTimeoutMs: opts.pongTimeoutSeconds * 1000, relay: createRelay(store) });
  const conference = createConference(store);
  const timers = new Set();

  function seed() {
    if (opts.demo) seedDemo(store);
    if (opts.demo) seedDemoChains(store);
    if (opts.demo) seedDemoMedia(store);
    if (opts.large) seedLarge(store);
  }

  // A newcomer to the demo gets in without a phone.
  function autoApproveQr(token) {
    const timer = setTimeout(() => {
      timers.delete(timer);
      const approver = (store.demoQrUserId && findAccount(store, store.demoQrUserId)) || findAccountByName(store, DEMO_USERNAME);
      if (approver && approveQrLogin(store, token, approver).status === 200) {
        store.demoQrUserId = null;
        opts.log?.(`demo: QR sign-in ${token.slice(0, 8)}… approved as "${approver.user.username}"`);
      }
    }, QR_AUTO_APPROVE_MS);
    timers.add(timer);
  }

  function resetState() {
    hub.drop(null);
    conference.reset();
    resetStore(store, settings);
    seed();
  }

  const handlers = createHandlers({ store, hub, conference, resetState, onQrCreated: opts.demo ? autoApproveQr : null }, createStaticHandler(opts.appDir));
  let stateFile = null;
  const onRequest = (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') stateFile?.markChanged();
    handlers.onRequest(req, res);
  };
  const server = http.createServer(onRequest);
  // Longer than the client's 60 s idle pool, so pooled connections are reused.
  server.keepAliveTimeout = 65000;
  server.headersTimeout = 66000;
  server.on('connection', handlers.onConnection);
  server.on('upgrade', handlers.onUpgrade);
  const { saved, problem } = opts.stateFile ? readStateFile(opts.stateFile) : { saved: null, problem: null };
  const url = await listenOnSavedPort(server, saved, opts.port);
  settings.publicUrl = url;
  store.settings.publicUrl = url;
  if (saved) Object.assign(store, saved.state);
  else seed();
  if (opts.stateFile) stateFile = keepStateFile(opts.stateFile, server.address().port, store, opts.log);

  return {
    url,
    // For people, after the URL line that starters wait for.
    notes: problem ? [problem] : [],
    async close() {
      for (const timer of timers) clearTimeout(timer);
      stateFile?.close();
      hub.close();
      conference.close();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
