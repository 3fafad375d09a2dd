// The account's synced settings: read, replaced whole by a client, and pushed
// to the account's other clients as settings.updated.
import { field } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';

const KEYS = ['theme', 'font_size', 'message_color'];

function readSettings({ account }) {
  return ok({ ...account.settings, user_id: account.user.id });
}

function replaceSettings({ account, body, hub }) {
  const extra = field(body, 'extra');
  if (extra !== undefined && (typeof extra !== 'object' || Array.isArray(extra))) return fail(400, 'invalid_input', 'extra is an object');
  const next = { ...account.settings };
  for (const key of KEYS) if (field(body, key) !== undefined) next[key] = field(body, key);
  if (extra !== undefined) next.extra = extra;
  next.updated_at = nowIso();
  account.settings = next;
  const answer = { ...next, user_id: account.user.id };
  hub.pushToUsers([account.user.id], { type: 'settings.updated', payload: answer });
  return ok(answer);
}

export const settingsRoutes = [
  { method: 'GET', path: '/settings', auth: true, handle: readSettings },
  { method: 'PUT', path: '/settings', auth: true, handle: replaceSettings },
];
