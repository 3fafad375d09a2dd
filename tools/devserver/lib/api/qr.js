// QR sign-in: a signed-out device opens a session, a signed-in one approves
// it, and the first poll after approval receives the token pair once.
import { randomBytes } from 'node:crypto';
import { signIn } from '../auth/sessions.js';
import { deviceFields, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';

function currentStatus(login) {
  if (login.status === 'pending' && login.expiresAt <= Date.now()) login.status = 'expired';
  return login.status;
}

function createQrLogin(store, fields) {
  const token = randomBytes(16).toString('hex');
  const login = { token, fields, status: 'pending', approverId: null, createdAt: Date.now(), expiresAt: Date.now() + store.settings.qrTtlMs };
  store.qrLogins.set(token, login);
  return login;
}

// The newest pending session, for control calls that name no token.
export function latestPendingQr(store) {
  return [...store.qrLogins.values()].filter((l) => currentStatus(l) === 'pending').at(-1) ?? null;
}

export function approveQrLogin(store, token, approver) {
  const login = store.qrLogins.get(token);
  if (!login) return fail(404, 'qr_not_found', 'no such QR login');
  const status = currentStatus(login);
  if (status === 'expired') return fail(410, 'qr_expired', 'QR code expired');
  if (status !== 'pending') return fail(409, 'qr_already_used', 'QR code was already used');
  login.status = 'approved';
  login.approverId = approver.user.id;
  return ok({ ok: true, status: 'approved' });
}

export function expireQrLogin(store, token) {
  const login = store.qrLogins.get(token);
  if (!login) return fail(404, 'qr_not_found', 'no such QR login');
  if (currentStatus(login) === 'pending') login.status = 'expired';
  return ok({ token, status: login.status });
}

function create({ store, body, onQrCreated }) {
  const login = createQrLogin(store, deviceFields(body));
  onQrCreated?.(login.token);
  return ok({
    token: login.token,
    qr_url: `tarnivelkos://login?token=${login.token}`,
    expires_at: new Date(login.expiresAt).toISOString(),
    expires_in: Math.round(store.settings.qrTtlMs / 1000),
  });
}

function poll({ store, query }) {
  const token = query.get('token');
  if (!token) return fail(400, 'invalid_input', 'token is required');
  const login = store.qrLogins.get(token);
  if (!login) return fail(404, 'qr_not_found', 'no such QR login');
  const status = currentStatus(login);
  const approver = status === 'approved' && store.accounts.get(login.approverId);
  if (!approver) return ok({ status });
  login.status = 'consumed';
  return ok({ status: 'approved', ...signIn(store, approver, login.fields) });
}

function approve({ store, account, body }) {
  const token = text(body, 'token');
  if (!token) return fail(400, 'invalid_input', 'token is required');
  return approveQrLogin(store, token, account);
}

export const qrRoutes = [
  { method: 'POST', path: '/auth/qr/create', handle: create },
  { method: 'GET', path: '/auth/qr/poll', handle: poll },
  { method: 'POST', path: '/auth/qr/approve', auth: true, handle: approve },
];
