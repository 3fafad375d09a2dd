// Device records, sign-in history and login alerts of each account.
import { revokeSession } from '../auth/tokens.js';
import { newId, nowIso } from '../store.js';

const LOCATION = 'Локальная сеть';

export function devicesOf(store, userId) {
  return [...store.devices.values()].filter((d) => d.user_id === userId);
}

function findByClientId(store, userId, clientDeviceId) {
  return devicesOf(store, userId).find((d) => d.client_device_id === clientDeviceId);
}

// A sign-in without a client device id still gets its own record.
export function upsertDevice(store, userId, fields) {
  const known = fields.client_device_id && findByClientId(store, userId, fields.client_device_id);
  const now = nowIso();
  if (known) {
    Object.assign(known, fields, { last_active_at: now });
    return { device: known, isNew: false };
  }
  const device = {
    id: newId('dev'),
    user_id: userId,
    client_device_id: fields.client_device_id ?? newId('client'),
    device_name: fields.device_name ?? '',
    device_type: fields.device_type ?? '',
    platform: fields.platform ?? '',
    hardware_id: fields.hardware_id ?? '',
    location_label: LOCATION,
    created_at: now,
    last_active_at: now,
  };
  store.devices.set(device.id, device);
  return { device, isNew: true };
}

// A sign-in on a new device raises an alert on the account's other devices.
export function recordSignIn(store, userId, device, isNew) {
  const hasOtherDevices = devicesOf(store, userId).some((d) => d.id !== device.id);
  const event = {
    id: newId('login'),
    user_id: userId,
    device_id: device.id,
    device_name: device.device_name,
    device_type: device.device_type,
    platform: device.platform,
    location_label: device.location_label,
    created_at: nowIso(),
    is_trusted: !(isNew && hasOtherDevices),
  };
  store.loginHistory.push(event);
  if (event.is_trusted) return;
  const alert = {
    id: newId('alert'),
    user_id: userId,
    login_event_id: event.id,
    device_id: device.id,
    client_device_id: device.client_device_id,
    device_name: device.device_name,
    device_type: device.device_type,
    platform: device.platform,
    location_label: device.location_label,
    created_at: event.created_at,
  };
  store.loginAlerts.set(alert.id, alert);
}

// Ends every session of the device and forgets it.
export function removeDevice(store, device) {
  for (const session of [...store.sessions.values()]) {
    if (session.deviceId === device.id) revokeSession(store, session);
  }
  store.devices.delete(device.id);
  for (const alert of [...store.loginAlerts.values()]) {
    if (alert.device_id === device.id) store.loginAlerts.delete(alert.id);
  }
}

export function publicDevice(device, currentDeviceId) {
  const { user_id: _owner, hardware_id: _hardware, locked: _locked, ...shown } = device;
  const isCurrent = device.id === currentDeviceId;
  return { ...shown, is_current: isCurrent, can_terminate: !isCurrent && !device.locked };
}
