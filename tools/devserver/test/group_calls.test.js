import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';
import { api, eventually, login, nextOfType, openSocket } from '../testing/client.js';

let server;
let users;
let groupId;
const tokens = {};
before(async () => {
  server = await startDevServer({});
  const seeded = await server.control('seed', {
    users: ['gina', 'hugo', 'iris', 'jack'].map((username) => ({ username, password: `${username}12345` })),
    chats: [{ type: 'group', title: 'Звонки', members: ['gina', 'hugo', 'iris', 'jack'] }],
  });
  users = seeded.users;
  groupId = seeded.chats[0].id;
  for (const name of Object.keys(users)) tokens[name] = (await login(server.url, name, `${name}12345`)).tokens.access_token;
});
after(() => server.stop());

const as = (name) => (method, path, body) => api(server.url, method, path, { token: tokens[name], body });
const signal = (from, to, callId, type, payload = {}) =>
  as(from)('POST', '/calls/signal', { target_user_id: users[to], call_id: callId, type, payload: { group_chat_id: groupId, ...payload } });
const activeCall = async (name = 'gina') => (await as(name)('GET', `/chats/${groupId}`)).body.chat?.active_group_call ?? (await as(name)('GET', `/chats/${groupId}`)).body.active_group_call;

test('the group call presence follows the signals and goes to every member', async () => {
  const watcher = await openSocket(server.url, tokens.jack);
  assert.equal((await signal('gina', 'hugo', 'g1', 'offer')).status, 200);
  assert.deepEqual((await nextOfType(watcher, 'call.group_presence')).participant_ids, [users.gina]);
  await signal('hugo', 'gina', 'g1', 'answer');
  const joined = await nextOfType(watcher, 'call.group_presence');
  assert.deepEqual({ ids: joined.participant_ids, count: joined.participant_count, host: joined.host_user_id, active: joined.active }, {
    ids: [users.gina, users.hugo],
    count: 2,
    host: users.gina,
    active: true,
  });
  assert.equal((await activeCall()).call_id, 'g1');

  // A second call id in the same chat is refused while the first runs.
  const second = await signal('iris', 'gina', 'g2', 'offer');
  assert.deepEqual([second.status, second.body.error.code, second.body.error.message], [409, 'group_call_already_active', 'group call already active']);

  await signal('hugo', 'gina', 'g1', 'group_leave');
  assert.deepEqual((await nextOfType(watcher, 'call.group_presence')).participant_ids, [users.gina]);
  await signal('gina', 'hugo', 'g1', 'group_leave');
  const ended = await nextOfType(watcher, 'call.group_presence');
  assert.deepEqual([ended.active, ended.participant_count], [false, 0]);
  assert.equal(await activeCall(), undefined);
  watcher.ws.close();
});

test('a ghost call refuses one fresh start, then the next start goes through', async () => {
  await server.control('group-call', { chat_id: groupId, ghost: true });
  assert.equal((await signal('gina', 'hugo', 'fresh-1', 'offer')).status, 409);
  assert.equal((await signal('gina', 'hugo', 'fresh-2', 'offer')).status, 200);
  await signal('gina', 'hugo', 'fresh-2', 'group_leave');
});

test('the server checks start_calls, join_calls and bans; the client is not trusted', async () => {
  const created = await as('gina')('POST', `/chats/${groupId}/roles`, { name: 'Слушатель', permissions: { start_calls: false, join_calls: false, send_messages: true } });
  const roleId = created.body.id;
  assert.equal((await as('gina')('PATCH', `/chats/${groupId}/members/${users.iris}/role`, { role_id: roleId })).status, 200);
  assert.equal((await signal('iris', 'gina', 'r1', 'offer')).status, 403);

  await signal('gina', 'iris', 'r2', 'offer');
  assert.equal((await signal('iris', 'gina', 'r2', 'answer')).status, 403);
  assert.equal((await signal('hugo', 'gina', 'r2', 'answer')).status, 200);

  await as('gina')('POST', `/chats/${groupId}/members/${users.jack}/ban`, { reason: 'spam' });
  assert.equal((await signal('jack', 'gina', 'r2', 'group_join')).status, 404);
  // Leaving and declining stay open to a member whose rights were taken.
  assert.equal((await signal('iris', 'gina', 'r2', 'reject')).status, 200);
  await signal('hugo', 'gina', 'r2', 'group_leave');
  await signal('gina', 'hugo', 'r2', 'group_leave');
});

test('the other devices of a user who answered or ended learn of it; the answering device does not', async () => {
  const second = (await login(server.url, 'hugo', 'hugo12345')).tokens.access_token;
  const here = await openSocket(server.url, tokens.hugo);
  const there = await openSocket(server.url, second);
  await api(server.url, 'POST', '/calls/signal', {
    token: tokens.hugo,
    body: { target_user_id: users.gina, call_id: 'd1', type: 'answer', payload: { client_device_id: 'laptop' } },
  });
  assert.deepEqual(await nextOfType(there, 'call.accepted'), { call_id: 'd1', accepted_by_device_id: 'laptop' });
  await api(server.url, 'POST', '/calls/signal', { token: tokens.hugo, body: { target_user_id: users.gina, call_id: 'd1', type: 'end', payload: {} } });
  assert.equal((await nextOfType(there, 'call.local_end')).call_id, 'd1');
  // The answering socket saw neither: its next frame is the one pushed after them.
  await server.control('ws/push', { username: 'hugo', type: 'marker', payload: {} });
  assert.equal(JSON.parse(await here.nextFrame()).type, 'marker');
  here.ws.close();
  there.ws.close();
});

/** Gina calls, Hugo answers; the watcher has seen both presence changes. */
async function ginaCallsHugo(callId, watcher) {
  await signal('gina', 'hugo', callId, 'offer');
  await signal('hugo', 'gina', callId, 'answer');
  await nextOfType(watcher, 'call.group_presence');
  await nextOfType(watcher, 'call.group_presence');
}

test('a member whose last realtime socket closes leaves the group call; another open socket keeps them in', async () => {
  const watcher = await openSocket(server.url, tokens.iris);
  const hugoTab = await openSocket(server.url, tokens.hugo);
  const hugoOther = await openSocket(server.url, tokens.hugo);
  const ginaTab = await openSocket(server.url, tokens.gina);
  await ginaCallsHugo('gone-1', watcher);

  hugoTab.ws.close();
  await eventually(
    async () => (await server.control('ws')).connections.filter((c) => c.user_id === users.hugo).length === 1,
    "the server's close of his first tab",
  );
  assert.deepEqual((await activeCall()).participant_ids, [users.gina, users.hugo], 'his other device is still online');

  hugoOther.ws.close();
  assert.deepEqual((await nextOfType(watcher, 'call.group_presence')).participant_ids, [users.gina]);
  ginaTab.ws.close();
  const ended = await nextOfType(watcher, 'call.group_presence');
  assert.deepEqual([ended.call_id, ended.active, ended.participant_count], ['gone-1', false, 0]);
  assert.equal(await activeCall('iris'), undefined);
  watcher.ws.close();
});

test('a member taken out with a lost socket is back in the call on its own group_join; an ended call stays ended', async () => {
  const watcher = await openSocket(server.url, tokens.iris);
  const hugoTab = await openSocket(server.url, tokens.hugo);
  await ginaCallsHugo('back-1', watcher);
  hugoTab.ws.close();
  assert.deepEqual((await nextOfType(watcher, 'call.group_presence')).participant_ids, [users.gina]);
  // Back online, he tells the server (a join sent to himself) that he never left.
  assert.equal((await signal('hugo', 'hugo', 'back-1', 'group_join')).status, 200);
  assert.deepEqual((await nextOfType(watcher, 'call.group_presence')).participant_ids, [users.gina, users.hugo]);
  assert.deepEqual((await activeCall('iris')).participant_ids, [users.gina, users.hugo]);

  await signal('gina', 'hugo', 'back-1', 'group_leave');
  await signal('hugo', 'gina', 'back-1', 'group_leave');
  assert.equal((await nextOfType(watcher, 'call.group_presence')).participant_count, 1);
  assert.equal((await nextOfType(watcher, 'call.group_presence')).active, false);
  assert.equal((await signal('hugo', 'hugo', 'back-1', 'group_join')).status, 200);
  assert.equal(await activeCall('iris'), undefined);
  watcher.ws.close();
});
