// Test control: what GET /app/webrtc answers. {reply} is answered as it stands (a missing,
// malformed or empty list); {turn: {host, secret}} names a STUN and TURN server there, with TURN
// credentials minted by the shared-secret scheme coturn checks (use-auth-secret); {} goes back
// to the default list.
import { createHmac } from 'node:crypto';
import { field } from './http/fields.js';
import { fail, ok } from './http/reply.js';

export const TURN_TTL_SECONDS = 24 * 3600;

// The user name carries its expiry; the credential is Base64 HMAC-SHA1 of it under the secret.
export function turnCredentials(secret, userId, now = Date.now()) {
  const username = `${Math.floor(now / 1000) + TURN_TTL_SECONDS}:${userId}`;
  return { username, credential: createHmac('sha1', secret).update(username).digest('base64') };
}

// The list the control set for this user, or null for the default.
export function controlledWebrtcReply(store, userId) {
  const setting = store.webrtc;
  if (!setting) return null;
  if ('reply' in setting) return setting.reply;
  const { host, secret } = setting.turn;
  return {
    ice_servers: [
      { urls: [`stun:${host}`] },
      { urls: [`turn:${host}?transport=udp`, `turn:${host}?transport=tcp`], ...turnCredentials(secret, userId) },
    ],
    ttl: TURN_TTL_SECONDS,
  };
}

export function webrtcControl({ store, body }) {
  const reply = body && typeof body === 'object' && 'reply' in body ? { reply: body.reply } : null;
  const turn = field(body, 'turn');
  if (turn !== undefined) {
    if (typeof turn?.host !== 'string' || !turn.host || typeof turn?.secret !== 'string' || !turn.secret) {
      return fail(400, 'invalid_input', 'turn needs host and secret');
    }
    store.webrtc = { turn: { host: turn.host, secret: turn.secret } };
  } else {
    store.webrtc = reply;
  }
  return ok({ webrtc: store.webrtc });
}
