// Access tokens are signed JWTs (clients read "uid"/"sub" and "exp" from
// them) that the server also tracks, so logout and termination revoke them.
// Refresh tokens are opaque and single-use: each renewal rotates them.
import { createHmac, randomBytes } from 'node:crypto';
import { fail } from '../http/reply.js';

function b64url(value) {
  return Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)).toString('base64url');
}

function signJwt(key, payload) {
  const head = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url(payload)}`;
  return `${head}.${createHmac('sha256', key).update(head).digest('base64url')}`;
}

export function issueTokens(store, session) {
  const now = Date.now();
  const { accessTtlMs, refreshTtlMs } = store.settings;
  const expiresAt = now + accessTtlMs;
  const accessToken = signJwt(store.signingKey, {
    sub: session.userId,
    uid: session.userId,
    sid: session.id,
    iat: Math.floor(now / 1000),
    exp: Math.ceil(expiresAt / 1000),
    jti: randomBytes(8).toString('hex'),
  });
  const refreshToken = `rt_${randomBytes(32).toString('base64url')}`;
  store.accessTokens.set(accessToken, { sessionId: session.id, expiresAt });
  store.refreshTokens.set(refreshToken, { sessionId: session.id, expiresAt: now + refreshTtlMs });
  session.accessTokens.add(accessToken);
  session.refreshToken = refreshToken;
  return {
    access_token: accessToken,
    refresh_token: refreshToken,
    token_type: 'Bearer',
    expires_in: Math.max(0, Math.round(accessTtlMs / 1000)),
  };
}

function bearerOf(header) {
  if (typeof header !== 'string') return null;
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return match ? match[1] : null;
}

// The account and session of a live access token, or a 401 reply.
export function authenticateToken(store, token) {
  if (!token) return { error: fail(401, 'unauthorized', 'missing bearer token') };
  const entry = store.accessTokens.get(token);
  const session = entry && store.sessions.get(entry.sessionId);
  const account = session && store.accounts.get(session.userId);
  if (!account) return { error: fail(401, 'invalid_token', 'access token is not valid') };
  if (entry.expiresAt <= Date.now()) return { error: fail(401, 'token_expired', 'access token expired') };
  return { account, session };
}

export function authenticateHeader(store, authorization) {
  return authenticateToken(store, bearerOf(authorization));
}

// Renewal: the old refresh token is consumed; using it again is refused.
export function rotateTokens(store, refreshToken) {
  const entry = typeof refreshToken === 'string' ? store.refreshTokens.get(refreshToken) : undefined;
  const session = entry && store.sessions.get(entry.sessionId);
  if (!session) return { error: fail(401, 'invalid_refresh_token', 'refresh token is not valid') };
  store.refreshTokens.delete(refreshToken);
  if (entry.expiresAt <= Date.now()) return { error: fail(401, 'refresh_token_expired', 'refresh token expired') };
  return { session, tokens: issueTokens(store, session) };
}

// Its tokens stop working at once and its realtime sockets are closed (the hub's hook).
export function revokeSession(store, session) {
  for (const token of session.accessTokens) store.accessTokens.delete(token);
  store.refreshTokens.delete(session.refreshToken);
  store.sessions.delete(session.id);
  store.onSessionRevoked?.(session.id);
}

export function expireAccessTokens(store, userId) {
  let count = 0;
  for (const entry of store.accessTokens.values()) {
    const session = store.sessions.get(entry.sessionId);
    if (userId && session?.userId !== userId) continue;
    entry.expiresAt = 0;
    count += 1;
  }
  return count;
}
