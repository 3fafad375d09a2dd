// A session is one signed-in device of an account with its token pair.
import { recordSignIn, upsertDevice } from '../domain/devices.js';
import { publicUser } from '../domain/users.js';
import { newId, nowIso } from '../store.js';
import { issueTokens } from './tokens.js';

function openSession(store, account, fields) {
  const { device, isNew } = upsertDevice(store, account.user.id, fields);
  recordSignIn(store, account.user.id, device, isNew);
  const session = {
    id: newId('sess'),
    userId: account.user.id,
    deviceId: device.id,
    accessTokens: new Set(),
    refreshToken: null,
    createdAt: nowIso(),
  };
  store.sessions.set(session.id, session);
  return session;
}

// The reply of every sign-in: the user and a fresh token pair.
export function signIn(store, account, fields) {
  const session = openSession(store, account, fields);
  return { user: publicUser(account), tokens: issueTokens(store, session) };
}
