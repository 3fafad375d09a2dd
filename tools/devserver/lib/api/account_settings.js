// The account's synced settings, push-token registrations and reports.
import { field, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { newId, nowIso } from '../store.js';

const SETTING_TEXTS = ['theme', 'message_color', 'font_size'];
const REPORT_MEMBERS = ['reported_user_id', 'reported_username', 'description', 'category', 'logs', 'wallet_action', 'device_id', 'ip_hash'];

function getSettings({ account }) {
  return ok({ ...account.settings });
}

// A PUT without "extra" keeps the stored one.
function putSettings(ctx) {
  const { body, account } = ctx;
  const next = { ...account.settings };
  for (const key of SETTING_TEXTS) {
    const value = field(body, key);
    if (value !== undefined) next[key] = value;
  }
  const extra = field(body, 'extra');
  if (extra !== undefined && (extra === null || typeof extra !== 'object' || Array.isArray(extra))) {
    return fail(400, 'invalid_input', 'extra must be an object');
  }
  if (extra !== undefined) next.extra = extra;
  next.updated_at = nowIso();
  account.settings = next;
  ctx.hub.pushToUsers([account.user.id], { type: 'settings.updated', payload: { ...next } });
  return ok({ ...next });
}

function registerPush({ store, body, account }) {
  const token = text(body, 'token');
  if (token === undefined || typeof text(body, 'platform') !== 'string') {
    return fail(400, 'invalid_input', 'token and platform are required');
  }
  store.pushTokens.set(token, {
    user_id: account.user.id, platform: text(body, 'platform'), client_device_id: text(body, 'client_device_id') ?? '',
  });
  return ok({ ok: true });
}

function unregisterPush({ store, body, account }) {
  const token = text(body, 'token');
  if (store.pushTokens.get(token)?.user_id === account.user.id) store.pushTokens.delete(token);
  return ok({ ok: true });
}

function submitReport({ store, body, account }) {
  if (typeof text(body, 'description') !== 'string') return fail(400, 'invalid_input', 'description is required');
  const report = { id: newId('rp'), reporter_id: account.user.id, created_at: nowIso() };
  for (const key of REPORT_MEMBERS) report[key] = text(body, key) ?? '';
  store.reports.push(report);
  return ok({ id: report.id, status: 'received' });
}

export const accountSettingRoutes = [
  { method: 'GET', path: '/settings', auth: true, handle: getSettings },
  { method: 'PUT', path: '/settings', auth: true, handle: putSettings },
  { method: 'POST', path: '/devices/push', auth: true, handle: registerPush },
  { method: 'DELETE', path: '/devices/push', auth: true, handle: unregisterPush },
  { method: 'POST', path: '/reports', auth: true, handle: submitReport },
];
