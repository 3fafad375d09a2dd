// Test-control endpoints under /__control/: they act as a signed-in phone,
// inject faults, steer the realtime socket, seed data and read what was sent.
import { totpCode } from './auth/otp.js';
import { expireAccessTokens } from './auth/tokens.js';
import { deliverScheduledNow } from './api/message_lists.js';
import { approveQrLogin, expireQrLogin, latestPendingQr } from './api/qr.js';
import { findAccount } from './domain/users.js';
import { groupCall } from './group_call_control.js';
import { field } from './http/fields.js';
import { addRule } from './http/faults.js';
import { fail, ok } from './http/reply.js';
import { listRequests } from './http/request_log.js';
import { seedCustom, seedDemo, seedLarge } from './seed.js';
import { seedDemoMedia } from './media_seed.js';
import { webrtcControl } from './webrtc_control.js';

function accountOf(store, body) {
  const ref = field(body, 'username') ?? field(body, 'user_id');
  return ref === undefined ? { account: null } : { account: findAccount(store, String(ref)) ?? null, named: true };
}

// Optional user filter: an unknown user is an error, no user means everyone.
function userFilter(store, body) {
  const { account, named } = accountOf(store, body);
  if (named && !account) return { error: fail(404, 'user_not_found', 'no such user') };
  return { userId: account?.user.id ?? null };
}

function qrToken(store, body) {
  return field(body, 'token') ?? latestPendingQr(store)?.token;
}

function qrApprove({ store, body }) {
  const { account } = accountOf(store, body);
  if (!account) return fail(404, 'user_not_found', 'name the approving user');
  const token = qrToken(store, body);
  if (!token) return fail(404, 'qr_not_found', 'no pending QR login');
  const reply = approveQrLogin(store, token, account);
  return reply.status === 200 ? ok({ token, status: 'approved' }) : reply;
}

// The demo approves the next QR code as this user instead of the demo user, once.
function demoQrUser({ store, body }) {
  const { account } = accountOf(store, body);
  if (!account) return fail(404, 'user_not_found', 'name a demo user');
  store.demoQrUserId = account.user.id;
  return ok({ username: account.user.username });
}

function qrExpire({ store, body }) {
  const token = qrToken(store, body);
  return token ? expireQrLogin(store, token) : fail(404, 'qr_not_found', 'no pending QR login');
}

function addFault(kind) {
  return ({ store, body }) => {
    const spec = body ?? {};
    if (kind === 'delay' && !(Number(spec.ms) >= 0)) return fail(400, 'invalid_input', 'ms must be a number >= 0');
    return addRule(store, kind, spec) ?? ok({ rules: store.faults.length });
  };
}

function clearFaults({ store }) {
  store.faults = [];
  return ok({ rules: 0 });
}

function tokenLifetime({ store, body }) {
  const access = field(body, 'access_seconds');
  const refresh = field(body, 'refresh_seconds');
  const grace = field(body, 'refresh_grace_seconds');
  if ([access, refresh, grace].some((v) => v !== undefined && !(Number(v) >= 0))) {
    return fail(400, 'invalid_input', 'lifetimes are numbers of seconds >= 0');
  }
  if (access !== undefined) store.settings.accessTtlMs = Number(access) * 1000;
  if (refresh !== undefined) store.settings.refreshTtlMs = Number(refresh) * 1000;
  if (grace !== undefined) store.settings.refreshGraceMs = Number(grace) * 1000;
  const { accessTtlMs, refreshTtlMs, refreshGraceMs } = store.settings;
  return ok({ access_seconds: accessTtlMs / 1000, refresh_seconds: refreshTtlMs / 1000, refresh_grace_seconds: refreshGraceMs / 1000 });
}

function expireTokens({ store, body }) {
  const { userId, error } = userFilter(store, body);
  return error ?? ok({ expired: expireAccessTokens(store, userId) });
}

function totp({ store, query }) {
  const account = findAccount(store, query.get('username') ?? '');
  const secret = account?.totp.secret ?? account?.totp.pending;
  if (!secret) return fail(404, 'totp_not_found', 'user has no two-factor secret');
  return ok({ code: totpCode(secret), secret });
}

function seed({ store, body }) {
  const preset = field(body, 'preset');
  if (preset === 'demo') return seedDemo(store);
  if (preset === 'large') return seedLarge(store, body);
  if (preset === 'media') return seedDemoMedia(store);
  return seedCustom(store, body ?? {});
}

function requests({ store, query }) {
  return ok({ requests: listRequests(store, { path: query.get('path'), since: Number(query.get('since') ?? 0) }) });
}

function clearRequests({ store }) {
  store.requestLog = [];
  return ok({ requests: [] });
}

// count > 1 sends the same frame repeatedly, for throughput benchmarks.
function wsPush({ store, hub, body }) {
  const { userId, error } = userFilter(store, body);
  if (error) return error;
  const count = Number(field(body, 'count') ?? 1);
  if (!Number.isInteger(count) || count < 1) return fail(400, 'invalid_input', 'count must be a whole number >= 1');
  const raw = field(body, 'raw');
  const type = field(body, 'type');
  if (typeof raw !== 'string' && typeof type !== 'string') return fail(400, 'invalid_input', 'type or raw is required');
  const text = typeof raw === 'string' ? raw : JSON.stringify({ type, payload: field(body, 'payload') ?? null });
  let delivered = 0;
  for (let i = 0; i < count; i += 1) delivered += hub.pushText(userId ? [userId] : null, text);
  return ok({ delivered });
}

function wsDrop({ store, hub, body }) {
  const { userId, error } = userFilter(store, body);
  return error ?? ok({ dropped: hub.drop(userId) });
}

function wsSilence({ store, body }) {
  store.realtime.silent = field(body, 'on') !== false;
  return ok({ silent: store.realtime.silent });
}

function wsRefuse({ store, body }) {
  const count = Number(field(body, 'count') ?? 1);
  const status = Number(field(body, 'status') ?? 401);
  if (!(count > 0) || !(status >= 400 && status < 600)) return fail(400, 'invalid_input', 'count > 0 and an error status');
  store.realtime.refusals.push({ count, status });
  return ok({ pending: store.realtime.refusals.reduce((sum, r) => sum + r.count, 0) });
}

// The refusals not used yet are dropped: the next handshake goes through.
function wsAccept({ store }) {
  store.realtime.refusals.length = 0;
  return ok({ pending: 0 });
}

function wsState({ store, hub }) {
  return ok({ connections: hub.connections(), silent: store.realtime.silent, received: store.realtime.received });
}

// A bot offers its reply keyboard in a chat: kept for get_bot_keyboard and pushed to the members.
function botKeyboard({ store, hub, body }) {
  const room = store.chats.get(field(body, 'chat_id'));
  if (!room) return fail(404, 'chat_not_found', 'no such chat');
  const keyboard = field(body, 'keyboard') ?? null;
  room.botKeyboard = keyboard;
  hub.pushToUsers([...room.members.keys()], { type: 'bot.keyboard', payload: { chat_id: room.chat.id, keyboard } });
  return ok({ chat_id: room.chat.id, keyboard });
}

// A chat's scheduled messages go out now instead of at their time.
function sendScheduledNow(ctx) {
  const room = ctx.store.chats.get(field(ctx.body, 'chat_id'));
  if (!room) return fail(404, 'chat_not_found', 'no such chat');
  return ok({ chat_id: room.chat.id, sent: deliverScheduledNow(ctx, room) });
}

function sendAck({ store, body }) {
  store.sendAckOnly = field(body, 'on') !== false;
  return ok({ ack_only: store.sendAckOnly });
}

function pollPushBare({ store, body }) {
  store.pollPushBare = field(body, 'on') !== false;
  return ok({ bare: store.pollPushBare });
}

function reset({ resetState }) {
  resetState();
  return ok({ ok: true });
}

function health({ store }) {
  return ok({ ok: true, url: store.settings.publicUrl });
}

export const controlRoutes = [
  { method: 'GET', path: '/health', handle: health },
  { method: 'POST', path: '/reset', handle: reset },
  { method: 'POST', path: '/seed', handle: seed },
  { method: 'POST', path: '/qr/approve', handle: qrApprove },
  { method: 'POST', path: '/qr/expire', handle: qrExpire },
  { method: 'POST', path: '/demo/qr-user', handle: demoQrUser },
  { method: 'POST', path: '/fail', handle: addFault('fail') },
  { method: 'POST', path: '/delay', handle: addFault('delay') },
  { method: 'DELETE', path: '/faults', handle: clearFaults },
  { method: 'POST', path: '/tokens/lifetime', handle: tokenLifetime },
  { method: 'POST', path: '/tokens/expire', handle: expireTokens },
  { method: 'GET', path: '/totp', handle: totp },
  { method: 'GET', path: '/requests', handle: requests },
  { method: 'DELETE', path: '/requests', handle: clearRequests },
  { method: 'GET', path: '/ws', handle: wsState },
  { method: 'POST', path: '/ws/push', handle: wsPush },
  { method: 'POST', path: '/ws/drop', handle: wsDrop },
  { method: 'POST', path: '/ws/silence', handle: wsSilence },
  { method: 'POST', path: '/ws/refuse', handle: wsRefuse },
  { method: 'DELETE', path: '/ws/refuse', handle: wsAccept },
  { method: 'POST', path: '/bot-keyboard', handle: botKeyboard },
  { method: 'POST', path: '/scheduled/send-now', handle: sendScheduledNow },
  { method: 'POST', path: '/group-call', handle: groupCall },
  { method: 'POST', path: '/send-ack', handle: sendAck },
  { method: 'POST', path: '/polls/bare-push', handle: pollPushBare },
  { method: 'POST', path: '/webrtc', handle: webrtcControl },
];
