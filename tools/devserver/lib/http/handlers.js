// Sends each request to its area: the API (logged, then faults and delays
// applied), the test controls, the realtime socket, uploaded files or the
// front end.
import { setTimeout as sleep } from 'node:timers/promises';
import { accountRoutes } from '../api/accounts.js';
import { callServiceRoutes } from '../api/call_services.js';
import { callRoutes } from '../api/calls.js';
import { chatMemberRoutes } from '../api/chat_members.js';
import { chatRoutes } from '../api/chats.js';
import { deviceRoutes } from '../api/devices.js';
import { draftRoutes } from '../api/drafts.js';
import { inviteRoutes } from '../api/invites.js';
import { messageListRoutes } from '../api/message_lists.js';
import { messageRoutes } from '../api/messages.js';
import { publicChatRoutes } from '../api/public_chats.js';
import { qrRoutes } from '../api/qr.js';
import { reactionPollRoutes } from '../api/reactions_polls.js';
import { runtimeStatsRoutes } from '../api/runtime_stats.js';
import { sessionRoutes } from '../api/session.js';
import { syncRoutes } from '../api/sync.js';
import { twoFactorRoutes } from '../api/twofactor.js';
import { accountSettingRoutes } from '../api/account_settings.js';
import { contactBlockRoutes } from '../api/contacts_blocks.js';
import { HOP_PREFIX, MAX_UPLOAD_BODY_BYTES, serveHop, serveUpload, uploadRoutes } from '../api/uploads.js';
import { INSTALLER_PREFIX, serveInstaller, updateControlRoutes, updateRoutes } from '../api/updates.js';
import { userRoutes } from '../api/users.js';
import { vpnControlRoutes, vpnRoutes } from '../api/vpn.js';
import { walletBackupControlRoutes, walletBackupRoutes } from '../api/wallet_backup.js';
import { walletRelayControlRoutes, walletRelayRoutes } from '../api/wallet_relay.js';
import { authenticateHeader } from '../auth/tokens.js';
import { CHAINS_PREFIX, chainControlRoutes, chainsRouter } from '../chains/index.js';
import { CONFERENCE_PREFIX } from '../conference/index.js';
import { conferenceControlRoutes } from '../conference/controls.js';
import { controlRoutes } from '../control.js';
import { applyFailure, takeRule } from './faults.js';
import { formSummary, isFormData, parseFormBody } from './multipart.js';
import { fail, parseJsonBody, readRawBody, writeJson } from './reply.js';
import { recordRequest } from './request_log.js';
import { createRouter } from './router.js';

const API_PREFIX = '/api/v1';
const CONTROL_PREFIX = '/__control';
const SOCKET_PATH = `${API_PREFIX}/ws`;

// Routes with literal segments come before "/chats/:id" ones of the same method.
const apiRouter = createRouter([
  ...accountRoutes, ...sessionRoutes, ...twoFactorRoutes, ...deviceRoutes, ...qrRoutes, ...inviteRoutes, ...syncRoutes,
  ...publicChatRoutes,
  ...chatRoutes,
  ...chatMemberRoutes,
  ...messageRoutes,
  ...messageListRoutes,
  ...reactionPollRoutes,
  ...draftRoutes,
  ...callServiceRoutes,
  ...callRoutes,
  ...runtimeStatsRoutes,
  ...uploadRoutes,
  ...vpnRoutes,
  ...userRoutes,
  ...contactBlockRoutes,
  ...accountSettingRoutes,
  ...updateRoutes,
  ...walletRelayRoutes,
  ...walletBackupRoutes,
]);
const controlRouter = createRouter([...controlRoutes, ...vpnControlRoutes, ...chainControlRoutes, ...updateControlRoutes,
  ...walletRelayControlRoutes, ...walletBackupControlRoutes, ...conferenceControlRoutes]);

function splitUrl(url) {
  const at = url.indexOf('?');
  return at < 0 ? { rawPath: url, rawQuery: '' } : { rawPath: url.slice(0, at), rawQuery: url.slice(at + 1) };
}

async function dispatch(router, method, path, ctx) {
  const { route, params, error } = router(method, path);
  if (error) return error;
  let auth = {};
  if (route.auth) {
    auth = authenticateHeader(ctx.store, ctx.headers.authorization);
    if (auth.error) return auth.error;
  }
  try {
    return await route.handle({ ...ctx, ...auth, params });
  } catch (err) {
    process.stderr.write(`devserver: ${method} ${path} failed: ${err.stack}\n`);
    return fail(500, 'internal_error', 'internal server error');
  }
}

// The page may call the API from the desktop app origin; no cookies are used.
function allowCrossOrigin(req, res) {
  if (!req.headers.origin) return;
  res.setHeader('Access-Control-Allow-Origin', req.headers.origin);
  res.setHeader('Vary', 'Origin');
  res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE');
  res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type, X-Client-Platform');
  res.setHeader('Access-Control-Max-Age', '600');
}

function redirect(res, location) {
  res.writeHead(302, { Location: location, 'Content-Length': 0 });
  res.end();
}

// baseCtx: what every handler receives ({store, hub, resetState, onQrCreated}).
export function createHandlers(baseCtx, serveApp) {
  const { store, hub, conference } = baseCtx;
  const connectionIds = new WeakMap();
  let connectionCount = 0;

  function log(req, rawPath, rawQuery, body) {
    recordRequest(store, { connection: connectionIds.get(req.socket), method: req.method, rawPath, rawQuery, headers: req.headers, body });
  }

  async function handleApi(req, res, rawPath, rawQuery) {
    const isUpload = req.method === 'POST' && rawPath === `${API_PREFIX}/uploads`;
    const raw = await readRawBody(req, isUpload ? MAX_UPLOAD_BODY_BYTES : undefined);
    const contentType = req.headers['content-type'];
    const parsed = isFormData(contentType) ? parseFormBody(raw, contentType) : parseJsonBody(raw);
    log(req, rawPath, rawQuery, parsed.error ? raw.text : parsed.form ? formSummary(parsed.form) : parsed.value);
    const delay = takeRule(store, 'delay', req.method, rawPath, parsed.value);
    if (delay) await sleep(Number(delay.ms));
    const failure = takeRule(store, 'fail', req.method, rawPath, parsed.value);
    if (failure && !failure.after) return applyFailure(failure, res);
    if (parsed.error) return writeJson(res, parsed.error);
    const ctx = { ...baseCtx, body: parsed.value, form: parsed.form, query: new URLSearchParams(rawQuery), headers: req.headers };
    const reply = await dispatch(apiRouter, req.method, rawPath.slice(API_PREFIX.length), ctx);
    // A gateway that timed out after the service acted: the change is made, the client never hears of it.
    if (failure) return applyFailure(failure, res);
    writeJson(res, reply);
  }

  function serveFileAt(_, req, res, rawPath, rule = null) {
    if (rawPath.startsWith(INSTALLER_PREFIX)) return serveInstaller(store, req, res, rawPath, rule);
    return serveUpload(store, req, res, rawPath, rule);
  }

  // Upload files: logged, delayed and failed like the API, with the media answers of uploads.js.
  async function handleUploadFile(req, res, rawPath, rawQuery) {
    log(req, rawPath, rawQuery, null);
    const delay = takeRule(store, 'delay', req.method, rawPath);
    if (delay) await sleep(Number(delay.ms));
    return serveFileAt(store, req, res, rawPath, takeRule(store, 'fail', req.method, rawPath));
  }

  // The chain services' stand-ins: logged, delayed and failed like the API.
  async function handleChains(req, res, rawPath, rawQuery) {
    const parsed = parseJsonBody(await readRawBody(req));
    log(req, rawPath, rawQuery, parsed.error ? null : parsed.value);
    const delay = takeRule(store, 'delay', req.method, rawPath);
    if (delay) await sleep(Number(delay.ms));
    const failure = takeRule(store, 'fail', req.method, rawPath);
    if (failure) return applyFailure(failure, res);
    if (parsed.error) return writeJson(res, parsed.error);
    const ctx = { ...baseCtx, body: parsed.value, query: new URLSearchParams(rawQuery), headers: req.headers, rawPath };
    writeJson(res, await dispatch(chainsRouter, req.method, rawPath.slice(CHAINS_PREFIX.length), ctx));
  }

  async function handleControl(req, res, rawPath, rawQuery) {
    const parsed = parseJsonBody(await readRawBody(req));
    if (parsed.error) return writeJson(res, parsed.error);
    const ctx = { ...baseCtx, body: parsed.value, query: new URLSearchParams(rawQuery), headers: req.headers };
    writeJson(res, await dispatch(controlRouter, req.method, rawPath.slice(CONTROL_PREFIX.length), ctx));
  }

  return {
    onConnection(socket) {
      connectionCount += 1;
      connectionIds.set(socket, connectionCount);
    },

    onRequest(req, res) {
      const { rawPath, rawQuery } = splitUrl(req.url);
      if (rawPath === API_PREFIX || rawPath.startsWith(`${API_PREFIX}/`)) {
        allowCrossOrigin(req, res);
        if (req.method === 'OPTIONS') return res.writeHead(204).end();
        return handleApi(req, res, rawPath, rawQuery);
      }
      if (rawPath.startsWith(`${CONTROL_PREFIX}/`)) return handleControl(req, res, rawPath, rawQuery);
      if (rawPath.startsWith(`${CHAINS_PREFIX}/`)) return handleChains(req, res, rawPath, rawQuery);
      if (rawPath.startsWith('/app/')) return serveApp(req, res, rawPath);
      if (rawPath.startsWith('/uploads/')) return handleUploadFile(req, res, rawPath, rawQuery);
      if (rawPath.startsWith(HOP_PREFIX)) {
        log(req, rawPath, rawQuery, null);
        return serveHop(store, req, res, rawPath, serveFileAt);
      }
      if (rawPath === CONFERENCE_PREFIX || rawPath.startsWith(`${CONFERENCE_PREFIX}/`)) {
        log(req, rawPath, rawQuery, null);
        return conference.handleHttp(req, res, rawPath, new URLSearchParams(rawQuery));
      }
      if (rawPath === '/' || rawPath === '/app') return redirect(res, '/app/');
      return writeJson(res, fail(404, 'not_found', 'no such path'));
    },

    onUpgrade(req, socket, head) {
      const { rawPath, rawQuery } = splitUrl(req.url);
      if (rawPath.startsWith(`${CONFERENCE_PREFIX}/`)) {
        log(req, rawPath, rawQuery, null);
        return conference.handleUpgrade(req, socket, head, rawPath, new URLSearchParams(rawQuery));
      }
      if (rawPath !== SOCKET_PATH) return socket.destroy();
      log(req, rawPath, rawQuery, null);
      return hub.handleUpgrade(req, socket, head, new URLSearchParams(rawQuery));
    },
  };
}
