// The account's contact list and block list.
import { ensureContact, findAccountByName, publicUser } from '../domain/users.js';
import { text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';

const BLOCK_TYPES = new Set(['standard', 'shadow']);

function contactView(store, contact) {
  return { ...contact, user: publicUser(store.accounts.get(contact.user_id)) };
}

function listContacts({ store, account }) {
  return ok({ contacts: account.contacts.map((c) => contactView(store, c)) });
}

function addContact({ store, body, account }) {
  const other = findAccountByName(store, text(body, 'username'));
  if (!other || other.deleted) return fail(404, 'user_not_found', 'Пользователь не найден');
  if (other === account) return fail(400, 'cannot_add_self', 'Нельзя добавить себя в контакты');
  return ok(contactView(store, ensureContact(account, other.user.id)));
}

// By contact id or by the contact's user id.
function deleteContact({ params, account }) {
  const before = account.contacts.length;
  account.contacts = account.contacts.filter((c) => c.id !== params.id && c.user_id !== params.id);
  if (account.contacts.length === before) return fail(404, 'not_found', 'no such contact');
  return { status: 204 };
}

function listBlocks({ account }) {
  return ok({ blocks: account.blocks });
}

function block(ctx) {
  const { store, body, account } = ctx;
  const userId = text(body, 'user_id');
  const blockType = text(body, 'block_type');
  if (!BLOCK_TYPES.has(blockType)) return fail(400, 'invalid_input', 'block_type must be "standard" or "shadow"');
  const other = store.accounts.get(userId);
  if (!other || other.deleted) return fail(404, 'user_not_found', 'no such user');
  if (other === account) return fail(400, 'cannot_block_self', 'Нельзя заблокировать себя');
  const entry = { blocked_id: userId, block_type: blockType, user: publicUser(other), created_at: nowIso() };
  account.blocks = [entry, ...account.blocks.filter((b) => b.blocked_id !== userId)];
  ctx.hub.pushToUsers([account.user.id], { type: 'block.updated', payload: entry });
  return ok(entry);
}

function unblock(ctx) {
  const { params, account } = ctx;
  const before = account.blocks.length;
  account.blocks = account.blocks.filter((b) => b.blocked_id !== params.id);
  if (account.blocks.length === before) return fail(404, 'not_found', 'user is not blocked');
  ctx.hub.pushToUsers([account.user.id], { type: 'block.updated', payload: { blocked_id: params.id, removed: true } });
  return { status: 204 };
}

export const contactBlockRoutes = [
  { method: 'GET', path: '/contacts', auth: true, handle: listContacts },
  { method: 'POST', path: '/contacts', auth: true, handle: addContact },
  { method: 'DELETE', path: '/contacts/:id', auth: true, handle: deleteContact },
  { method: 'GET', path: '/blocks', auth: true, handle: listBlocks },
  { method: 'POST', path: '/blocks', auth: true, handle: block },
  { method: 'DELETE', path: '/blocks/:id', auth: true, handle: unblock },
];
