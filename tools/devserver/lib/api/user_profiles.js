// The signed-in user's own record, and another user's profile as a client sees it: a restricted account shows its name and nothing else.
import { publicUser } from '../domain/users.js';
import { fail, ok } from '../http/reply.js';

function userProfile({ store, params }) {
  const account = store.accounts.get(params.id);
  if (!account) return fail(404, 'not_found', 'user not found');
  if (!account.restricted) return ok({ ...publicUser(account), restricted: false });
  const { id, first_name, last_name } = account.user;
  return ok({ id, first_name, last_name, username: '', avatar_url: '', profile_extra: {}, restricted: true, is_online: false });
}

export const userProfileRoutes = [
  { method: 'GET', path: '/users/me', auth: true, handle: ({ account }) => ok(publicUser(account)) },
  { method: 'GET', path: '/users/:id/profile', auth: true, handle: userProfile },
];
