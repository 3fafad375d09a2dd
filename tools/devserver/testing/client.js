// Small clients for tests: REST calls, sign-in, waiting for a condition and
// a realtime socket whose frames can be awaited in order.
import WebSocket from 'ws';

export async function api(url, method, path, { token, body, headers = {} } = {}) {
  const response = await fetch(`${url}/api/v1${path}`, {
    method,
    headers: {
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

export async function login(url, username, password, extra = {}) {
  const reply = await api(url, 'POST', '/auth/login', { body: { username, password, ...extra } });
  if (reply.status !== 200) throw new Error(`login ${username}: ${reply.status} ${JSON.stringify(reply.body)}`);
  return reply.body;
}

export async function eventually(check, what) {
  for (let i = 0; i < 500; i += 1) {
    const value = await check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  throw new Error(`never happened: ${what}`);
}

// Resolves with the open socket, or with the refused handshake's status; `options` go to the `ws` client
// (`{autoPong: false}`: a peer that no longer answers pings).
export function openSocket(url, token, options = {}) {
  const ws = new WebSocket(`${url.replace('http', 'ws')}/api/v1/ws?access_token=${encodeURIComponent(token)}`, options);
  const frames = [];
  const waiters = [];
  ws.on('message', (data) => {
    frames.push(data.toString());
    while (waiters.length && frames.length) waiters.shift()(frames.shift());
  });
  const closed = new Promise((resolve) => ws.on('close', resolve));
  const nextFrame = () => (frames.length ? Promise.resolve(frames.shift()) : new Promise((resolve) => waiters.push(resolve)));
  return new Promise((resolve) => {
    ws.on('open', () => resolve({ ws, nextFrame, closed }));
    ws.on('unexpected-response', (_req, res) => resolve({ refusedWith: res.statusCode }));
    ws.on('error', () => {});
  });
}

/** The payload of the socket's next frame of the given type, skipping others. */
export async function nextOfType(socket, type) {
  for (;;) {
    const frame = JSON.parse(await socket.nextFrame());
    if (frame.type === type) return frame.payload;
  }
}
