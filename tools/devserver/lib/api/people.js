// People as the chat list's search reaches them: user search by name,
// adding a contact by username, and blocking a user.
import { findAccount, findAccountByName, publicUser } from '../domain/users.js';
import { field, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { nowIso } from '../store.js';

const cleanName = (name) => name.trim().replace(/^@+/, '').trim().toLowerCase();

function searchUsers({ store, account, query }) {
  const wanted = cleanName(query.get('q') ?? query.get('username') ?? '');
  if (wanted === '') return ok({ users: [] });
  const users = [...store.accounts.values()]
    .filter((a) => a !== account && [a.user.username, a.user.first_name, a.user.last_name].some((t) => (t ?? '').toLowerCase().includes(wanted)))
    .map(publicUser);
  return ok({ users });
}

function addContact({ store, account, body }) {
  const other = findAccountByName(store, cleanName(text(body, 'username') ?? ''));
  if (!other || other === account) return fail(404, 'user_not_found', 'Пользователь не найден');
  if (account.contacts.some((c) => c.id === other.user.id)) return fail(409, 'contact_exists', 'Контакт уже добавлен');
  const contact = { id: other.user.id, user: publicUser(other), created_at: nowIso() };
  account.contacts.push(contact);
  return ok(contact);
}

function blockUser({ store, account, body, hub }) {
  const other = findAccount(store, String(field(body, 'user_id') ?? ''));
  const type = text(body, 'block_type') ?? 'standard';
  if (!other || other === account) return fail(404, 'user_not_found', 'Пользователь не найден');
  if (type !== 'standard' && type !== 'shadow') return fail(400, 'invalid_input', 'block_type is standard or shadow');
  const entry = { blocked_id: other.user.id, block_type: type, created_at: nowIso() };
  account.blocks = [entry, ...account.blocks.filter((b) => b.blocked_id !== other.user.id)];
  hub.pushToUsers([account.user.id], { type: 'block.updated', payload: entry });
  return ok(entry);
}

export const peopleRoutes = [
  { method: 'GET', path: '/users/search', auth: true, handle: searchUsers },
  { method: 'POST', path: '/contacts', auth: true, handle: addContact },
  { method: 'POST', path: '/blocks', auth: true, handle: blockUser },
];
