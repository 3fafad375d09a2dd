// The account's own records: synced settings, the block list, the profile, account deletion, and the VPN
// description the web page reads.
import { revokeSession } from '../auth/tokens.js';
import { findAccount, publicUser } from '../domain/users.js';
import { field, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function settingsView(account) {
  return { user_id: account.user.id, ...account.settings };
}

function getSettings({ account }) {
  return ok(settingsView(account));
}

function putSettings({ account, body, hub }) {
  const next = { ...account.settings };
  for (const key of ['theme', 'message_color', 'font_size']) {
    const value = field(body, key);
    if (value !== undefined) next[key] = value;
  }
  const extra = field(body, 'extra');
  if (extra !== undefined) {
    if (!isObject(extra)) return fail(400, 'invalid_input', 'extra must be an object');
    next.extra = extra;
  }
  next.updated_at = nowIso();
  account.settings = next;
  hub.pushToUsers([account.user.id], { type: 'settings.updated', payload: settingsView(account) });
  return ok(settingsView(account));
}

function blockView(store, entry) {
  return { ...entry, user: publicUser(findAccount(store, entry.blocked_id)) };
}

function listBlocks({ store, account }) {
  return ok({ blocks: account.blocks.map((b) => blockView(store, b)) });
}

function block({ store, account, body, hub }) {
  const userId = text(body, 'user_id');
  const type = text(body, 'block_type') ?? 'standard';
  if (!userId || !findAccount(store, userId)) return fail(404, 'user_not_found', 'Пользователь не найден');
  if (userId === account.user.id) return fail(400, 'invalid_input', 'cannot block yourself');
  if (type !== 'standard' && type !== 'shadow') return fail(400, 'invalid_input', 'unknown block type');
  const existing = account.blocks.find((b) => b.blocked_id === userId);
  const entry = existing ? { ...existing, block_type: type } : { id: `b_${userId}`, blocked_id: userId, block_type: type, created_at: nowIso() };
  account.blocks = existing ? account.blocks.map((b) => (b === existing ? entry : b)) : [entry, ...account.blocks];
  const view = blockView(store, entry);
  hub.pushToUsers([account.user.id], { type: 'block.updated', payload: view });
  return ok(view);
}

function unblock({ account, params, hub }) {
  account.blocks = account.blocks.filter((b) => b.blocked_id !== params.userId);
  hub.pushToUsers([account.user.id], { type: 'block.updated', payload: { blocked_id: params.userId, removed: true } });
  return ok({ ok: true });
}

function patchProfile({ account, body }) {
  const extra = field(body, 'profile_extra');
  if (extra !== undefined && !isObject(extra)) return fail(400, 'invalid_input', 'profile_extra must be an object');
  const next = { ...account.user };
  for (const key of ['first_name', 'last_name', 'avatar_url']) {
    const value = text(body, key);
    if (value !== undefined) next[key] = value;
  }
  if (extra !== undefined) next.profile_extra = extra;
  account.user = next;
  return ok(publicUser(account));
}

function deleteMe({ store, account, body }) {
  if (text(body, 'confirm') !== 'DELETE') return fail(400, 'confirm_required', 'Подтвердите удаление словом DELETE');
  for (const session of [...store.sessions.values()]) if (session.userId === account.user.id) revokeSession(store, session);
  store.userIdsByName.delete(account.user.username.toLowerCase());
  store.accounts.delete(account.user.id);
  return ok({ ok: true });
}

export const accountSettingsRoutes = [
  { method: 'GET', path: '/settings', auth: true, handle: getSettings },
  { method: 'PUT', path: '/settings', auth: true, handle: putSettings },
  { method: 'GET', path: '/blocks', auth: true, handle: listBlocks },
  { method: 'POST', path: '/blocks', auth: true, handle: block },
  { method: 'DELETE', path: '/blocks/:userId', auth: true, handle: unblock },
  { method: 'PATCH', path: '/users/me', auth: true, handle: patchProfile },
  { method: 'DELETE', path: '/users/me', auth: true, handle: deleteMe },
];
