// The signed-in user's own record and aliases, finding users, other users'
// profiles and deleting the account.
import { revokeSession } from '../auth/tokens.js';
import { findAccountByName, isUsernameTaken, publicUser, renameAccount, usernameProblem } from '../domain/users.js';
import { field } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';

const NAME_FIELDS = ['first_name', 'last_name', 'avatar_url'];
const SEARCH_LIMIT = 20;
const MAX_ALIASES = 10;

function me({ account }) {
  return ok(publicUser(account));
}

function announceProfile(ctx) {
  ctx.hub.pushToUsers([ctx.account.user.id], { type: 'profile.updated', payload: publicUser(ctx.account) });
}

// A member given as null (or left out) keeps its value, as the chat PATCH does.
function changeMe(ctx) {
  const { store, body, account } = ctx;
  const changes = {};
  const username = field(body, 'username');
  if (username !== undefined) {
    const problem = usernameProblem(username);
    if (problem) return problem;
    const owner = findAccountByName(store, username);
    if (owner && owner !== account) return fail(409, 'username_taken', 'Этот username уже занят');
  }
  for (const key of NAME_FIELDS) {
    const value = field(body, key);
    if (value === undefined) continue;
    if (typeof value !== 'string') return fail(400, 'invalid_input', `${key} must be a string`);
    changes[key] = value;
  }
  const extra = field(body, 'profile_extra');
  if (extra !== undefined) {
    if (typeof extra !== 'object' || Array.isArray(extra)) return fail(400, 'invalid_input', 'profile_extra must be an object');
    changes.profile_extra = extra;
  }
  if (username !== undefined && username !== account.user.username) renameAccount(store, account, username);
  account.user = { ...account.user, ...changes, updated_at: nowIso() };
  announceProfile(ctx);
  return ok(publicUser(account));
}

// The account is gone for good: its name is free, its sessions end, it cannot sign in.
function deleteMe({ store, body, account }) {
  if (field(body, 'confirm') !== 'DELETE') return fail(400, 'confirmation_required', 'send {"confirm": "DELETE"}');
  for (const session of [...store.sessions.values()]) {
    if (session.userId === account.user.id) revokeSession(store, session);
  }
  store.userIdsByName.delete(account.user.username.toLowerCase());
  account.password = null;
  account.deleted = true;
  return ok({ ok: true });
}

function listAliases({ account }) {
  return ok({ aliases: account.aliases ?? [] });
}

function setAliases(ctx) {
  const aliases = field(ctx.body, 'aliases');
  if (!Array.isArray(aliases) || aliases.length > MAX_ALIASES || aliases.some((a) => usernameProblem(a))) {
    return fail(400, 'invalid_input', `aliases must be at most ${MAX_ALIASES} valid user names`);
  }
  if (aliases.some((a) => isUsernameTaken(ctx.store, a))) return fail(409, 'username_taken', 'Этот username уже занят');
  ctx.account.aliases = [...aliases];
  ctx.account.user = { ...ctx.account.user, aliases: [...aliases] };
  announceProfile(ctx);
  return ok({ aliases: ctx.account.aliases, user: publicUser(ctx.account) });
}

// By user name or either name part, "@" ignored; the asker is never among the results.
function search({ store, account, query }) {
  const needle = (query.get('q') ?? query.get('username') ?? '').trim().replace(/^@+/, '').trim().toLowerCase();
  if (needle === '') return ok({ users: [] });
  const users = [...store.accounts.values()]
    .filter((a) => !a.deleted && a !== account)
    .filter((a) => [a.user.username, a.user.first_name, a.user.last_name].some((t) => (t ?? '').toLowerCase().includes(needle)))
    .slice(0, SEARCH_LIMIT)
    .map(publicUser);
  return ok({ users });
}

// Another user's profile as a client sees it: a restricted account shows its name and nothing else.
function profile({ store, params }) {
  const account = store.accounts.get(params.id);
  if (!account || account.deleted) return fail(404, 'user_not_found', 'no such user');
  if (!account.restricted) return ok({ ...publicUser(account), restricted: false });
  const { id, first_name, last_name } = account.user;
  return ok({ id, first_name, last_name, username: '', avatar_url: '', profile_extra: {}, restricted: true, is_online: false });
}

export const userRoutes = [
  { method: 'GET', path: '/users/me', auth: true, handle: me },
  { method: 'PATCH', path: '/users/me', auth: true, handle: changeMe },
  { method: 'DELETE', path: '/users/me', auth: true, handle: deleteMe },
  { method: 'GET', path: '/users/me/aliases', auth: true, handle: listAliases },
  { method: 'PUT', path: '/users/me/aliases', auth: true, handle: setAliases },
  { method: 'GET', path: '/users/search', auth: true, handle: search },
  { method: 'GET', path: '/users/:id/profile', auth: true, handle: profile },
];
