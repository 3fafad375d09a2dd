// The VPN session and information. The host asks for a WireGuard session with
// its public key; this server runs no WireGuard peer, so the default answer
// names loopback. Tests replace the answer (any JSON value, malformed ones
// included) through /__control/vpn/session.
import { text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';

// 32 zero-free bytes in standard Base64: a well-formed key that no peer holds.
const FAKE_SERVER_KEY = Buffer.alloc(32, 7).toString('base64');

export const DEFAULT_VPN_SESSION = {
  address: '10.8.0.2/32',
  server_public_key: FAKE_SERVER_KEY,
  endpoint: '127.0.0.1:51820',
  dns: '10.8.0.1',
  allowed_ips: '0.0.0.0/0',
  persistent_keepalive: 25,
  region: 'Germany',
  city: 'Frankfurt',
};

const VPN_INFO = {
  enabled: true,
  protocol: 'wireguard',
  servers: [{ id: 'nl-1', label: 'TARNIVElkos NL-1', region: 'Netherlands', city: 'Amsterdam' }],
};

function vpnState(store) {
  store.vpn ??= { answer: undefined, publicKeys: [], open: 0, ended: 0 };
  return store.vpn;
}

function openSession({ store, body }) {
  const publicKey = text(body, 'public_key');
  if (!publicKey) return fail(400, 'invalid_input', 'public_key is required');
  const state = vpnState(store);
  state.publicKeys.push(publicKey);
  state.open += 1;
  return ok(state.answer === undefined ? DEFAULT_VPN_SESSION : state.answer);
}

function endSession({ store }) {
  const state = vpnState(store);
  state.open = Math.max(0, state.open - 1);
  state.ended += 1;
  return ok({ ok: true });
}

const info = () => ok(VPN_INFO);

export const vpnRoutes = [
  { method: 'POST', path: '/vpn/session', auth: true, handle: openSession },
  { method: 'DELETE', path: '/vpn/session', auth: true, handle: endSession },
  { method: 'GET', path: '/vpn', auth: true, handle: info },
];

// {"answer": value} makes every later session answer that value; without it the default returns.
function setSessionAnswer({ store, body }) {
  const answer = body !== null && typeof body === 'object' && 'answer' in body ? body.answer : undefined;
  vpnState(store).answer = answer;
  return ok({ answer: answer === undefined ? DEFAULT_VPN_SESSION : answer });
}

function sessionState({ store }) {
  const { publicKeys, open, ended } = vpnState(store);
  return ok({ public_keys: publicKeys, open, ended });
}

export const vpnControlRoutes = [
  { method: 'POST', path: '/vpn/session', handle: setSessionAnswer },
  { method: 'GET', path: '/vpn', handle: sessionState },
];
