// Registration, password sign-in with the optional second factor, user-name
// checks and the confirmation of guest accounts.
import { randomBytes } from 'node:crypto';
import { verifyTotp } from '../auth/otp.js';
import { hashPassword, verifyPassword } from '../auth/passwords.js';
import { signIn } from '../auth/sessions.js';
import { revokeSession } from '../auth/tokens.js';
import {
  createAccount, findAccountByName, isUsernameTaken, passwordProblem, renameAccount, usernameProblem,
} from '../domain/users.js';
import { deviceFields, filledText, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';

const CHALLENGE_TTL_MS = 5 * 60 * 1000;

function usernameTaken() {
  return fail(409, 'username_taken', 'Этот username уже занят');
}

function register({ store, body }) {
  const username = text(body, 'username');
  const password = text(body, 'password');
  const problem = usernameProblem(username) ?? passwordProblem(password);
  if (problem) return problem;
  if (isUsernameTaken(store, username)) return usernameTaken();
  const account = createAccount(store, {
    username,
    password,
    first_name: text(body, 'first_name') ?? '',
    last_name: text(body, 'last_name') ?? '',
    avatar_url: text(body, 'avatar_url') ?? '',
  });
  return ok(signIn(store, account, deviceFields(body)));
}

function totpDemand(store, account, challengeId, code, message) {
  let id = challengeId;
  if (!id) {
    id = randomBytes(16).toString('hex');
    store.loginChallenges.set(id, { userId: account.user.id, expiresAt: Date.now() + CHALLENGE_TTL_MS });
  }
  return { status: 403, body: { totp_required: true, login_challenge: id, error: { code, message } } };
}

// The first attempt is answered with a challenge; the repeat must carry it
// together with a current code.
function secondFactorProblem(store, account, body) {
  const code = filledText(body, 'totp_code');
  if (!code) return totpDemand(store, account, null, 'totp_required', 'Требуется код 2FA');
  const challengeId = filledText(body, 'login_challenge');
  const challenge = challengeId && store.loginChallenges.get(challengeId);
  if (!challenge || challenge.userId !== account.user.id || challenge.expiresAt <= Date.now()) {
    return totpDemand(store, account, null, 'login_challenge_invalid', 'Вход устарел, введите код ещё раз');
  }
  if (!verifyTotp(account.totp.secret, code)) return totpDemand(store, account, challengeId, 'totp_invalid', 'Неверный код 2FA');
  store.loginChallenges.delete(challengeId);
  return null;
}

function login({ store, body }) {
  const account = findAccountByName(store, text(body, 'username'));
  if (!account || !verifyPassword(account.password, text(body, 'password'))) {
    return fail(401, 'invalid_credentials', 'Неверный username или пароль');
  }
  if (account.totp.enabled) {
    const problem = secondFactorProblem(store, account, body);
    if (problem) return problem;
  }
  return ok(signIn(store, account, deviceFields(body)));
}

function usernameAvailable({ store, query }) {
  const username = query.get('username') ?? '';
  const problem = usernameProblem(username);
  if (problem) return problem;
  return ok({ username, available: !isUsernameTaken(store, username) });
}

function isGuest(account) {
  const extra = account.user.profile_extra;
  return extra?.temporary_account === true || extra?.account_origin === 'friend_invite';
}

// The guest keeps its id and device; its old tokens end with the new pair.
function confirmGuest({ store, body, account, session }) {
  if (!isGuest(account)) return fail(409, 'not_guest', 'account is already confirmed');
  const username = text(body, 'username');
  const password = text(body, 'password');
  const problem = usernameProblem(username) ?? passwordProblem(password);
  if (problem) return problem;
  const owner = findAccountByName(store, username);
  if (owner && owner !== account) return usernameTaken();
  renameAccount(store, account, username);
  const { temporary_account: _t, account_origin: _o, ...extra } = account.user.profile_extra;
  account.user = {
    ...account.user,
    first_name: text(body, 'first_name') ?? account.user.first_name,
    last_name: text(body, 'last_name') ?? account.user.last_name,
    profile_extra: extra,
  };
  account.password = hashPassword(password);
  const device = store.devices.get(session.deviceId);
  revokeSession(store, session);
  return ok(signIn(store, account, { client_device_id: device?.client_device_id }));
}

export const accountRoutes = [
  { method: 'POST', path: '/auth/register', handle: register },
  { method: 'POST', path: '/auth/login', handle: login },
  { method: 'GET', path: '/auth/username-available', handle: usernameAvailable },
  { method: 'POST', path: '/auth/guest/confirm', auth: true, handle: confirmGuest },
];
