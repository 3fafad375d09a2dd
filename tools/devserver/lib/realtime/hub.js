// The realtime socket: authenticated by the access token in the query,
// pushes {type, payload} text frames, pings to keep idle links alive and
// drops a socket that leaves a ping unanswered (a peer whose network went
// sends no close), and obeys the test controls (silence, refused handshakes, drops).
import { STATUS_CODES } from 'node:http';
import { WebSocketServer } from 'ws';
import { authenticateToken } from '../auth/tokens.js';
import { fail } from '../http/reply.js';

const MAX_RECEIVED = 1000;
// Policy violation: the session behind the socket has ended.
const SESSION_ENDED = 1008;

function refuse(socket, reply) {
  const text = JSON.stringify(reply.body);
  socket.end(
    `HTTP/1.1 ${reply.status} ${STATUS_CODES[reply.status] ?? 'Error'}\r\n` +
      'Content-Type: application/json\r\n' +
      `Content-Length: ${Buffer.byteLength(text)}\r\n` +
      'Connection: close\r\n\r\n' +
      text,
  );
}

function takeRefusal(store) {
  const refusal = store.realtime.refusals[0];
  if (!refusal) return null;
  refusal.count -= 1;
  if (refusal.count <= 0) store.realtime.refusals.shift();
  return fail(refusal.status, refusal.status === 401 ? 'unauthorized' : 'refused', 'handshake refused');
}

export function createHub(store, { pingMs, pongTimeoutMs = pingMs, relay = null }) {
  const wss = new WebSocketServer({ noServer: true, autoPong: false });
  const clients = new Set(); // { ws, userId, sessionId, active, pingedAt }
  const silent = () => store.realtime.silent;

  function record(userId, data, isBinary) {
    const { received } = store.realtime;
    received.push({ user_id: userId, time: new Date().toISOString(), text: isBinary ? null : data.toString('utf8') });
    if (received.length > MAX_RECEIVED) received.splice(0, received.length - MAX_RECEIVED);
  }

  const socketsOf = (userId) => [...clients].filter((c) => c.userId === userId).length;
  // Online while one of the user's sockets is open and active.
  const activeOf = (userId) => [...clients].some((c) => c.userId === userId && c.active);
  const presenceChanged = (userId) => relay?.onPresence(hub, userId, activeOf(userId), { closed: socketsOf(userId) === 0 });

  function detach(client) {
    if (!clients.delete(client)) return;
    presenceChanged(client.userId);
  }

  function onMessage(client, data, isBinary) {
    if (silent()) return;
    record(client.userId, data, isBinary);
    const activity = {
      set(active) {
        client.active = active;
        presenceChanged(client.userId);
      },
    };
    if (!isBinary) relay?.onFrame(hub, client.userId, data.toString('utf8'), activity);
  }

  function attach(ws, userId, sessionId) {
    const client = { ws, userId, sessionId, active: true, pingedAt: null };
    clients.add(client);
    presenceChanged(userId);
    ws.on('ping', (data) => silent() || ws.pong(data));
    ws.on('pong', () => {
      client.pingedAt = null;
    });
    ws.on('message', (data, isBinary) => onMessage(client, data, isBinary));
    ws.on('close', () => detach(client));
    ws.on('error', () => detach(client));
    relay?.onOpen(hub, userId, (event) => silent() || ws.send(JSON.stringify(event)));
  }

  function handleUpgrade(req, socket, head, query) {
    socket.on('error', () => socket.destroy());
    const refusal = takeRefusal(store);
    const auth = refusal ? { error: refusal } : authenticateToken(store, query.get('access_token'));
    if (auth.error) return refuse(socket, auth.error);
    wss.handleUpgrade(req, socket, head, (ws) => attach(ws, auth.account.user.id, auth.session.id));
  }

  // A revoked session (sign-out, a device ended elsewhere) keeps no socket open. Kept on the
  // store object itself, which a reset refills but never replaces.
  store.onSessionRevoked = (sessionId) => {
    for (const client of [...clients]) {
      if (client.sessionId !== sessionId) continue;
      client.ws.close(SESSION_ENDED, 'session ended');
      detach(client);
    }
  };

  function sendText(text, userIds, exceptSessionId = null) {
    if (silent()) return 0;
    let delivered = 0;
    for (const client of clients) {
      if (userIds && !userIds.includes(client.userId)) continue;
      if (exceptSessionId && client.sessionId === exceptSessionId) continue;
      client.ws.send(text);
      delivered += 1;
    }
    return delivered;
  }

  function terminate(client) {
    client.ws.terminate();
    detach(client);
  }

  // A socket is dropped once its ping has waited longer than the timeout. The verdict waits for the I/O
  // already pending, so a server that was itself held up reads the pongs that came meanwhile first.
  function checkPongs() {
    const now = Date.now();
    const overdue = [...clients].filter((c) => c.pingedAt !== null && now - c.pingedAt >= pongTimeoutMs);
    if (overdue.length > 0) setImmediate(() => overdue.filter((c) => c.pingedAt !== null).forEach(terminate));
    for (const client of clients) {
      if (client.pingedAt !== null) continue;
      client.pingedAt = now;
      client.ws.ping();
    }
  }

  const pinger = setInterval(() => {
    // Silenced, the server sends no ping and so waits for no pong.
    if (silent()) {
      for (const client of clients) client.pingedAt = null;
      return;
    }
    checkPongs();
  }, pingMs);
  pinger.unref();

  const hub = {
    handleUpgrade,
    // userIds null: every socket.
    pushToUsers: (userIds, event) => sendText(JSON.stringify(event), userIds),
    // The users' sockets but those of one session (the device that caused the event).
    pushToUsersExcept: (userIds, sessionId, event) => sendText(JSON.stringify(event), userIds, sessionId),
    pushText: (userIds, text) => sendText(text, userIds),
    drop(userId) {
      let dropped = 0;
      for (const client of [...clients]) {
        if (userId && client.userId !== userId) continue;
        terminate(client);
        dropped += 1;
      }
      return dropped;
    },
    connections: () => [...clients].map((client) => ({ user_id: client.userId })),
    isConnected: (userId) => socketsOf(userId) > 0,
    close() {
      clearInterval(pinger);
      for (const client of clients) client.ws.terminate();
      clients.clear();
    },
  };
  return hub;
}
