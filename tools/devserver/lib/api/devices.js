// The account's devices, its sign-in history and its open login alerts.
import { devicesOf, publicDevice, removeDevice, upsertDevice } from '../domain/devices.js';
import { deviceFields } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';

// The caller names itself by its client device id; without one, the
// device of the requesting session is the current one.
function currentDeviceId(store, account, session, query) {
  const clientId = query.get('current_device_id');
  if (!clientId) return session.deviceId;
  return devicesOf(store, account.user.id).find((d) => d.client_device_id === clientId)?.id ?? null;
}

function register({ store, account, session, body }) {
  const fields = deviceFields(body);
  if (!fields.client_device_id) return fail(400, 'invalid_input', 'client_device_id is required');
  const { device } = upsertDevice(store, account.user.id, fields);
  session.deviceId = device.id;
  return ok({ device: publicDevice(device, device.id) });
}

function list({ store, account, session, query }) {
  const current = currentDeviceId(store, account, session, query);
  return ok({ devices: devicesOf(store, account.user.id).map((d) => publicDevice(d, current)) });
}

function terminate({ store, account, session, params, query }) {
  const device = store.devices.get(params.id);
  if (!device || device.user_id !== account.user.id) return fail(404, 'device_not_found', 'no such device');
  if (device.id === currentDeviceId(store, account, session, query) || device.id === session.deviceId) {
    return fail(400, 'cannot_terminate_current', 'sign out to end this device\'s session');
  }
  // A seeded "locked" device stands for one the server will not end yet (signed in too recently).
  if (device.locked) return fail(403, 'terminate_too_early', 'this session cannot be ended yet');
  removeDevice(store, device);
  return ok({ ok: true });
}

function history({ store, account }) {
  const events = store.loginHistory.filter((e) => e.user_id === account.user.id).reverse();
  return ok({ events: events.map(({ user_id: _u, device_id: _d, ...event }) => event) });
}

function alerts({ store, account, query }) {
  const own = query.get('current_device_id');
  const open = [...store.loginAlerts.values()].filter((a) => a.user_id === account.user.id && a.client_device_id !== own);
  return ok({ alerts: open.map(({ user_id: _u, device_id: _d, login_event_id: _e, ...alert }) => alert) });
}

function findAlert(store, account, id) {
  const alert = store.loginAlerts.get(id);
  return alert && alert.user_id === account.user.id ? alert : null;
}

function confirmAlert({ store, account, params }) {
  const alert = findAlert(store, account, params.id);
  if (!alert) return fail(404, 'alert_not_found', 'no such login alert');
  store.loginAlerts.delete(alert.id);
  const event = store.loginHistory.find((e) => e.id === alert.login_event_id);
  if (event) event.is_trusted = true;
  return ok({ ok: true });
}

// Revoking means "that was not me": the new device is signed out.
function revokeAlert({ store, account, session, params }) {
  const alert = findAlert(store, account, params.id);
  if (!alert) return fail(404, 'alert_not_found', 'no such login alert');
  if (alert.device_id === session.deviceId) return fail(400, 'cannot_terminate_current', 'this alert is about this device');
  store.loginAlerts.delete(alert.id);
  const device = store.devices.get(alert.device_id);
  if (device) removeDevice(store, device);
  return ok({ ok: true });
}

export const deviceRoutes = [
  { method: 'POST', path: '/devices/register', auth: true, handle: register },
  { method: 'GET', path: '/devices', auth: true, handle: list },
  { method: 'POST', path: '/devices/:id/terminate', auth: true, handle: terminate },
  { method: 'GET', path: '/devices/login-history', auth: true, handle: history },
  { method: 'GET', path: '/devices/login-alerts', auth: true, handle: alerts },
  { method: 'POST', path: '/devices/login-alerts/:id/confirm', auth: true, handle: confirmAlert },
  { method: 'POST', path: '/devices/login-alerts/:id/revoke', auth: true, handle: revokeAlert },
];
