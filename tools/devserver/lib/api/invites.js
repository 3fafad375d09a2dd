// Friend invites: each link makes one guest account when redeemed.
import { randomBytes } from 'node:crypto';
import { signIn } from '../auth/sessions.js';
import { createAccount } from '../domain/users.js';
import { deviceFields, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';

const INVITE_TTL_MS = 7 * 24 * 3600 * 1000;

function publicInvite(store, invite) {
  return {
    token: invite.token,
    url: `${store.settings.publicUrl}/invite/${invite.token}`,
    created_at: invite.created_at,
    expires_at: new Date(invite.expiresAt).toISOString(),
    redeemed_at: invite.redeemed_at,
  };
}

function create({ store, account }) {
  const invite = {
    token: randomBytes(16).toString('hex'),
    inviterId: account.user.id,
    created_at: nowIso(),
    expiresAt: Date.now() + INVITE_TTL_MS,
    redeemed_at: null,
  };
  store.invites.set(invite.token, invite);
  return ok(publicInvite(store, invite));
}

function status({ store, account }) {
  const mine = [...store.invites.values()].filter((i) => i.inviterId === account.user.id);
  return ok({
    invite_count: mine.filter((i) => i.redeemed_at).length,
    invites: mine.map((i) => publicInvite(store, i)),
  });
}

function guestUsername(store) {
  let name;
  do name = `guest_${randomBytes(4).toString('hex')}`;
  while (store.userIdsByName.has(name));
  return name;
}

function redeem({ store, body }) {
  const invite = store.invites.get(text(body, 'token'));
  if (!invite) return fail(404, 'invite_not_found', 'Приглашение не найдено');
  if (invite.redeemed_at) return fail(410, 'invite_used', 'Приглашение уже использовано');
  if (invite.expiresAt <= Date.now()) return fail(410, 'invite_expired', 'Срок приглашения истёк');
  invite.redeemed_at = nowIso();
  const guest = createAccount(store, {
    username: guestUsername(store),
    first_name: 'Гость',
    profile_extra: { temporary_account: true, account_origin: 'friend_invite', invited_by: invite.inviterId },
  });
  return ok({ ...signIn(store, guest, deviceFields(body)), guest: true });
}

export const inviteRoutes = [
  { method: 'POST', path: '/auth/friend-invite', auth: true, handle: create },
  { method: 'GET', path: '/auth/friend-invite', auth: true, handle: status },
  { method: 'POST', path: '/auth/friend-invite/redeem', handle: redeem },
];
