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

export const peopleRoutes = [
  { method: 'GET', path: '/users/search', auth: true, handle: searchUsers },
  { method: 'POST', path: '/contacts', auth: true, handle: addContact },
];
