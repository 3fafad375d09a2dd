import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, login, nextOfType, openSocket } from '../testing/client.js';

let server;
let ann;
let ben;
let users;
before(async () => {
  server = await startDevServer({});
  ({ users } = await server.control('seed', {
    users: [{ username: 'ann', password: 'ann12345' }, { username: 'ben', password: 'ben12345' }, { username: 'cid', password: 'cid12345' }],
  }));
  ann = (await login(server.url, 'ann', 'ann12345')).tokens.access_token;
  ben = (await login(server.url, 'ben', 'ben12345')).tokens.access_token;
});
after(() => server.stop());

const as = (token) => (method, path, body) => api(server.url, method, path, { token, body });

async function newGroup(extra = {}) {
  const reply = await as(ann)('POST', '/chats/group', { title: 'Team', username: '', description: '', avatar_url: '', member_ids: [users.ben], ...extra });
  assert.equal(reply.status, 201, JSON.stringify(reply.body));
  return reply.body.chat.id;
}

test('a second member sees each change of a message as it happens', async () => {
  const socket = await openSocket(server.url, ben);
  const chatId = await newGroup();
  assert.equal((await nextOfType(socket, 'chat.created')).chat.id, chatId);

  const sent = (await as(ann)('POST', `/chats/${chatId}/messages`, { text: 'hi', reply_to_id: null })).body;
  assert.equal((await nextOfType(socket, 'message.new')).id, sent.id);
  await as(ann)('PATCH', `/messages/${sent.id}`, { text: 'hello' });
  assert.equal((await nextOfType(socket, 'message.edited')).text, 'hello');
  await as(ann)('PUT', `/messages/${sent.id}/reaction`, { emoji: '👍' });
  assert.deepEqual((await nextOfType(socket, 'message.reaction')).reactions, [{ emoji: '👍', count: 1, mine: false }]);
  await as(ann)('POST', `/chats/${chatId}/pinned-messages`, { message_id: sent.id });
  assert.deepEqual((await nextOfType(socket, 'chat.pins.updated')).pins.map((p) => p.message_id), [sent.id]);
  await as(ann)('DELETE', `/messages/${sent.id}`);
  assert.deepEqual(await nextOfType(socket, 'message.deleted'), { id: sent.id, chat_id: chatId });
  assert.deepEqual((await nextOfType(socket, 'chat.pins.updated')).pins, []);
  socket.ws.close();
});

test('roles decide who may change a chat; a ban removes the member and tells them', async () => {
  const chatId = await newGroup();
  assert.equal((await as(ben)('PATCH', `/chats/${chatId}`, { title: 'Mine' })).status, 403);
  const role = (await as(ann)('POST', `/chats/${chatId}/roles`, { name: 'Editor', permissions: { change_title: true } })).body;
  assert.equal((await as(ann)('PATCH', `/chats/${chatId}/members/${users.ben}/role`, { role_id: role.id })).body.custom_role_id, role.id);
  const renamed = await as(ben)('PATCH', `/chats/${chatId}`, { title: 'Mine', username: null });
  assert.equal(renamed.body.chat.title, 'Mine');

  const socket = await openSocket(server.url, ben);
  assert.deepEqual((await as(ann)('POST', `/chats/${chatId}/members/${users.ben}/ban`, { reason: null })).body, { ok: true });
  assert.deepEqual(await nextOfType(socket, 'chat.banned'), { chat_id: chatId, type: 'group' });
  const banned = await as(ben)('GET', `/chats/${chatId}`);
  assert.deepEqual([banned.status, banned.body.code ?? banned.body.error?.code], [403, 'banned']);
  socket.ws.close();
});

test('a new group starts with the owner role and the plain default role; its settings carry the summary and invite', async () => {
  const chatId = await newGroup();
  const { roles } = (await as(ann)('GET', `/chats/${chatId}/roles`)).body;
  assert.deepEqual(roles.map((r) => [r.name, r.is_system]), [['Создатель', true], ['Участник', false]]);
  assert.equal(roles[1].permissions.send_messages, true);
  const channel = (await as(ann)('POST', '/chats/channel', { title: 'News', username: '', description: '', avatar_url: '' })).body;
  const channelRoles = (await as(ann)('GET', `/chats/${channel.chat.id}/roles`)).body.roles;
  assert.deepEqual([channelRoles[1].name, channel.chat.default_role_id], ['Подписчик', channelRoles[1].id]);

  const invite = (await as(ann)('POST', `/chats/${chatId}/invite`, { max_uses: 0, expires_in: 0 })).body;
  const settings = (await as(ann)('GET', `/chats/${chatId}/settings`)).body;
  assert.deepEqual([settings.summary.chat.id, settings.invite_link.url], [chatId, invite.url]);
  assert.equal((await as(ben)('GET', `/chats/${chatId}/settings`)).body.invite_link, null);
});

test('invites preview and join once per user; public chats are found by either query key', async () => {
  const chatId = await newGroup({ username: 'team_news', member_ids: [] });
  const invite = (await as(ann)('POST', `/chats/${chatId}/invite`, { max_uses: 1, expires_in: 0 })).body;
  assert.equal((await as(ben)('GET', `/chats/invites/${invite.token}`)).body.is_member, false);
  assert.equal((await as(ben)('POST', '/chats/invites/join', { token: ` ${invite.url}/ ` })).body.chat.id, chatId);
  assert.equal((await as(ann)('POST', '/chats/invites/join', { token: 'nope' })).status, 404);

  for (const path of ['/chats/public-search?query=team', '/chats/public-search?q=%40team']) {
    assert.deepEqual((await as(ben)('GET', path)).body.chats.map((c) => c.chat.id), [chatId], path);
  }
  assert.equal((await as(ben)('GET', '/chats/public/%40team_news')).body.chat.id, chatId);
});

test('polls arrive with their options and count votes per viewer; scheduled messages wait until cancelled', async () => {
  const chatId = await newGroup();
  const socket = await openSocket(server.url, ben);
  const poll = (await as(ann)('POST', `/chats/${chatId}/polls`, { question: 'Когда?', options: ['Утром', 'Вечером'], max_votes_per_user: 1, duration_seconds: 0 })).body;
  const pushed = await nextOfType(socket, 'message.new');
  assert.equal(pushed.id, poll.id);
  assert.deepEqual(pushed.poll.options.map((o) => [o.text, o.votes, o.mine]), [['Утром', 0, false], ['Вечером', 0, false]]);
  socket.ws.close();
  const voted = (await as(ben)('POST', `/messages/${poll.id}/poll/vote`, { option_ids: ['o2'] })).body;
  assert.deepEqual(voted.poll.options.map((o) => [o.votes, o.mine]), [[0, false], [1, true]]);
  assert.equal((await as(ben)('POST', `/messages/${poll.id}/poll/vote`, { option_ids: ['o1', 'o2'] })).status, 400);

  const later = new Date(Date.now() + 3600e3).toISOString();
  const item = (await as(ann)('POST', `/chats/${chatId}/messages/scheduled`, { text: 'later', send_at: later, reply_to_id: null })).body;
  assert.deepEqual((await as(ann)('GET', `/chats/${chatId}/messages/scheduled`)).body.messages.map((s) => s.id), [item.id]);
  assert.equal((await as(ann)('DELETE', `/chats/${chatId}/messages/scheduled/${item.id}`)).status, 200);
  assert.equal((await as(ann)('DELETE', `/chats/${chatId}/messages/scheduled/${item.id}`)).status, 404);
});

test('history pages back by message id or by time; comments stay out of it', async () => {
  const chatId = await newGroup();
  const ids = [];
  for (const text of ['a', 'b', 'c']) ids.push((await as(ann)('POST', `/chats/${chatId}/messages`, { text })).body.id);
  await as(ben)('POST', `/messages/${ids[0]}/comments`, { text: 'note' });
  const byId = (await as(ann)('GET', `/chats/${chatId}/messages?before=${ids[2]}&limit=1`)).body;
  assert.deepEqual(byId.messages.map((m) => m.text), ['b']);
  assert.equal(byId.has_more, true);
  const all = (await as(ann)('GET', `/chats/${chatId}/messages`)).body.messages;
  assert.deepEqual(all.map((m) => m.text), ['a', 'b', 'c']);
  assert.equal(all[0].comments_count, 1);
  assert.deepEqual((await as(ann)('GET', `/messages/${ids[0]}/comments`)).body.messages.map((m) => m.text), ['note']);
  assert.equal((await as(ann)('POST', `/chats/${chatId}/messages`, { text: 'x'.repeat(5000) })).status, 413);
});

test('drafts reach the user\'s other clients and sync', async () => {
  const chatId = await newGroup();
  const socket = await openSocket(server.url, ann);
  await as(ann)('PUT', `/chats/${chatId}/draft`, { text: 'unsent' });
  assert.equal((await nextOfType(socket, 'draft.updated')).text, 'unsent');
  const { drafts } = (await as(ann)('GET', '/sync')).body;
  assert.equal(drafts.find((d) => d.chat_id === chatId).text, 'unsent');
  socket.ws.close();
});

test('a secret chat carries its request record: the invited side accepts, either side may end it', async () => {
  const made = await as(ann)('POST', '/chats/secret', { user_id: users.ben, public_key: 'ann-key' });
  assert.equal(made.status, 201);
  const chatId = made.body.chat.id;
  assert.deepEqual(made.body.secret, {
    status: 'pending', initiator_id: users.ann, responder_id: users.ben, initiator_public_key: 'ann-key', responder_public_key: '',
  });
  assert.equal((await as(ann)('POST', `/chats/${chatId}/secret/accept`, { public_key: 'x' })).status, 403);
  assert.equal((await as(ben)('POST', `/chats/${chatId}/secret/accept`, {})).status, 400);
  const accepted = await as(ben)('POST', `/chats/${chatId}/secret/accept`, { public_key: 'ben-key' });
  assert.equal(accepted.body.secret.status, 'active');
  assert.equal(accepted.body.secret.responder_public_key, 'ben-key');

  const other = (await as(ann)('POST', '/chats/secret', { user_id: users.ben, public_key: 'k' })).body.chat.id;
  assert.equal((await as(ann)('POST', `/chats/${other}/secret/decline`, {})).status, 200);
  assert.equal((await as(ann)('GET', `/chats/${other}`)).body.secret.status, 'declined');
});

test('a channel and its discussion group name each other; comments on posts become the group\'s messages', async () => {
  const channel = (await as(ann)('POST', '/chats/channel', { title: 'News', username: '', description: '', avatar_url: '', member_ids: [users.ben] })).body.chat.id;
  const group = await newGroup({ title: 'News chat' });
  assert.equal((await as(ann)('POST', `/chats/${channel}/discussion`, { group_id: group })).status, 200);
  assert.equal((await as(ann)('GET', `/chats/${channel}`)).body.discussion_chat.id, group);
  assert.equal((await as(ann)('GET', `/chats/${group}`)).body.discussion_channel.id, channel);

  const post = (await as(ann)('POST', `/chats/${channel}/messages`, { text: 'post', reply_to_id: null })).body;
  const note = (await as(ben)('POST', `/messages/${post.id}/comments`, { text: 'first!' })).body;
  assert.equal(note.chat_id, group);
  const history = (await as(ben)('GET', `/chats/${group}/messages`)).body.messages;
  assert.deepEqual(history.filter((m) => m.comment_root_id === post.id).map((m) => m.text), ['first!']);
  assert.deepEqual((await as(ann)('GET', `/messages/${post.id}/comments`)).body.messages.map((m) => m.text), ['first!']);
});
