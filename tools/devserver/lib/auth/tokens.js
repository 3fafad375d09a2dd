// Access tokens are signed JWTs (clients read "uid"/"sub" and "exp" from
// them) that the server also tracks, so logout and termination revoke them.
// Refresh tokens are opaque and rotate at each renewal; the one just replaced still renews for a
// short grace (settings.refreshGraceMs), as the real service allows, so a renewal whose reply was
// lost, or two requests renewing with the same copy, do not end the session.
import { createHmac, randomBytes } from 'node:crypto';
import { fail } from '../http/reply.js';

function b64url(value) {
  return Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)).toString('base64url');
}

function signJwt(key, payload) {
  const head = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url(payload)}`;
  return `${head}.${createHmac('sha256', key).update(head).digest('base64url')}`;
}

function issueAccessToken(store, session, now) {
  const { accessTtlMs } = store.settings;
  const expiresAt = now + accessTtlMs;
  const accessToken = signJwt(store.signingKey, {
    sub: session.userId,
    uid: session.userId,
    sid: session.id,
    iat: Math.floor(now / 1000),
    exp: Math.ceil(expiresAt / 1000),
    jti: randomBytes(8).toString('hex'),
  });
  store.accessTokens.set(accessToken, { sessionId: session.id, expiresAt });
  session.accessTokens.add(accessToken);
  return accessToken;
}

function tokenPair(store, accessToken, refreshToken) {
  return {
    access_token: accessToken,
    refresh_token: refreshToken,
    token_type: 'Bearer',
    expires_in: Math.max(0, Math.round(store.settings.accessTtlMs / 1000)),
  };
}

export function issueTokens(store, session) {
  const now = Date.now();
  const accessToken = issueAccessToken(store, session, now);
  const refreshToken = `rt_${randomBytes(32).toString('base64url')}`;
  store.refreshTokens.set(refreshToken, { sessionId: session.id, expiresAt: now + store.settings.refreshTtlMs });
  session.refreshToken = refreshToken;
  return tokenPair(store, accessToken, refreshToken);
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

// The session of a refresh token replaced less than the grace ago; expired ones are forgotten.
function graceSession(store, refreshToken, now) {
  for (const [token, entry] of store.replacedRefreshTokens) {
    if (entry.until <= now) store.replacedRefreshTokens.delete(token);
  }
  const entry = store.replacedRefreshTokens.get(refreshToken);
  return (entry && store.sessions.get(entry.sessionId)) ?? null;
}

// The session a refresh token renews: its current one, or one it was replaced by within the grace.
export function sessionOfRefreshToken(store, refreshToken) {
  if (typeof refreshToken !== 'string') return null;
  const entry = store.refreshTokens.get(refreshToken);
  return (entry && store.sessions.get(entry.sessionId)) ?? graceSession(store, refreshToken, Date.now());
}

const refused = () => ({ error: fail(401, 'invalid_refresh_token', 'refresh token is not valid') });

// Renewal: the refresh token is replaced by a new one. Within the grace the replaced one answers the
// session's current refresh token with a new access token, so every copy a client may hold stays valid;
// after it, a reuse is refused.
export function rotateTokens(store, refreshToken) {
  if (typeof refreshToken !== 'string') return refused();
  const now = Date.now();
  const entry = store.refreshTokens.get(refreshToken);
  const session = entry && store.sessions.get(entry.sessionId);
  if (!session) {
    const again = graceSession(store, refreshToken, now);
    if (!again) return refused();
    return { session: again, tokens: tokenPair(store, issueAccessToken(store, again, now), again.refreshToken) };
  }
  store.refreshTokens.delete(refreshToken);
  if (entry.expiresAt <= now) return { error: fail(401, 'refresh_token_expired', 'refresh token expired') };
  store.replacedRefreshTokens.set(refreshToken, { sessionId: session.id, until: now + store.settings.refreshGraceMs });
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
