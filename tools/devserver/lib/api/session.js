// Token renewal and sign-out.
import { revokeSession, rotateTokens, sessionOfRefreshToken } from '../auth/tokens.js';
import { publicUser } from '../domain/users.js';
import { text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';

function refresh({ store, body }) {
  const refreshToken = text(body, 'refresh_token');
  if (!refreshToken) return fail(400, 'invalid_input', 'refresh_token is required');
  const rotated = rotateTokens(store, refreshToken);
  if (rotated.error) return rotated.error;
  return ok({ user: publicUser(store.accounts.get(rotated.session.userId)), tokens: rotated.tokens });
}

// Answers success whatever the token, so a client can always sign out.
function logout({ store, body }) {
  const session = sessionOfRefreshToken(store, text(body, 'refresh_token'));
  if (session) revokeSession(store, session);
  return ok({ ok: true });
}

export const sessionRoutes = [
  { method: 'POST', path: '/auth/refresh', handle: refresh },
  { method: 'POST', path: '/auth/logout', handle: logout },
];
