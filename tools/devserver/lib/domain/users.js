// Accounts: the public user record plus what only the server knows.
import { hashPassword } from '../auth/passwords.js';
import { fail } from '../http/reply.js';
import { newId, nextSeq, nowIso } from '../store.js';

const USERNAME = /^[A-Za-z0-9_.]{3,32}$/;
const MIN_PASSWORD = 6;

export function usernameProblem(username) {
  if (typeof username !== 'string' || !USERNAME.test(username)) {
    return fail(400, 'invalid_input', 'username must be 3-32 letters, digits, "_" or "."');
  }
  return null;
}

export function passwordProblem(password) {
  if (typeof password !== 'string' || password.length < MIN_PASSWORD) {
    return fail(400, 'invalid_input', `password must be at least ${MIN_PASSWORD} characters`);
  }
  return null;
}

export function findAccountByName(store, username) {
  if (typeof username !== 'string') return undefined;
  return store.accounts.get(store.userIdsByName.get(username.toLowerCase()));
}

// Control endpoints name a user by username or by id.
export function findAccount(store, ref) {
  return findAccountByName(store, ref) ?? store.accounts.get(ref);
}

export function isUsernameTaken(store, username) {
  return store.userIdsByName.has(username.toLowerCase());
}

function defaultSettings() {
  return { theme: 'system', font_size: 16, message_color: null, extra: {} };
}

// password null: an account nobody signs in to (seeded peers).
export function createAccount(store, { username, password = null, first_name = '', last_name = '', avatar_url = '', profile_extra = {} }) {
  const user = {
    id: newId('u'),
    username,
    first_name,
    last_name,
    avatar_url,
    profile_extra,
    created_at: nowIso(),
  };
  const account = {
    user,
    password: password === null ? null : hashPassword(password),
    totp: { secret: null, enabled: false, pending: null },
    settings: defaultSettings(),
    blocks: [],
    contacts: [],
    seq: nextSeq(store),
  };
  store.accounts.set(user.id, account);
  store.userIdsByName.set(username.toLowerCase(), user.id);
  return account;
}

/** The account's contact entry for a user, added once. */
export function ensureContact(account, userId) {
  let contact = account.contacts.find((c) => c.user_id === userId);
  if (!contact) {
    contact = { id: newId('ct'), user_id: userId, created_at: nowIso() };
    account.contacts.push(contact);
  }
  return contact;
}

export function renameAccount(store, account, username) {
  store.userIdsByName.delete(account.user.username.toLowerCase());
  account.user = { ...account.user, username };
  store.userIdsByName.set(username.toLowerCase(), account.user.id);
}

export function publicUser(account) {
  return account ? { ...account.user } : null;
}
