// All state of one server instance; reset replaces every field in place so
// modules holding the object keep seeing the current state.
import { randomBytes } from 'node:crypto';

export function createStore(settings) {
  return {
    settings: { ...settings },
    epoch: randomBytes(4).toString('hex'),
    seq: 0,
    idClock: { ms: 0, count: 0 }, // the last ordered id minted (newOrderedId)
    signingKey: randomBytes(32),
    accounts: new Map(), // user id -> account
    userIdsByName: new Map(), // lower-case username -> user id
    sessions: new Map(),
    accessTokens: new Map(),
    refreshTokens: new Map(),
    replacedRefreshTokens: new Map(), // refresh token -> {sessionId, until}: still renews until then (auth/tokens.js)
    loginChallenges: new Map(),
    devices: new Map(),
    loginHistory: [],
    loginAlerts: new Map(),
    qrLogins: new Map(),
    invites: new Map(),
    chats: new Map(),
    messagesBySenderLocalId: new Map(),
    drafts: new Map(),
    presence: new Map(), // user id -> {online, last_seen_at} (domain/presence.js)
    uploads: new Map(), // upload id -> {name, type, data}
    calls: new Map(), // call id -> {members, states}
    pushTokens: new Map(), // token -> {user_id, platform, client_device_id}
    reports: [],
    reads: [],
    faults: [],
    requestLog: [],
    realtime: { silent: false, refusals: [], received: [] },
    vpn: null, // the VPN session answer and what was asked (api/vpn.js)
    installer: null, // the installer the update check offers (api/updates.js)
    chains: null, // the chain stand-ins' accounts and transfers (chains/state.js)
    walletRelay: null, // relay transfers, their status script and transfer reports (api/wallet_relay.js)
    wallets: null, // per account: backup, verifier key, challenges, deposits, availability (api/wallet_backup.js)
    webrtc: null, // what GET /app/webrtc answers instead of its default (webrtc_control.js)
    // On: send_message answers {ok: true} and the message reaches its sender only through the socket.
    sendAckOnly: false,
    // On: a new poll's push carries its message without the poll, which the message gets right after (control.js).
    pollPushBare: false,
    demoQrUserId: null, // the demo approves the next QR code as this user (control.js)
  };
}

export function resetStore(store, settings) {
  Object.assign(store, createStore(settings));
}

export function nextSeq(store) {
  store.seq += 1;
  return store.seq;
}

export function nowIso() {
  return new Date().toISOString();
}

export function newId(prefix) {
  return `${prefix}_${randomBytes(8).toString('hex')}`;
}

// An id of newId's form whose 16 hex digits are the millisecond and a counter within it, so ids made later
// sort after earlier ones as text: messages of one millisecond keep the order they were made in. Ids of
// either form (an earlier run's random ones) are read alike.
export function newOrderedId(store, prefix) {
  const clock = store.idClock;
  const now = Date.now();
  if (now > clock.ms) Object.assign(clock, { ms: now, count: 0 });
  else if (clock.count < 0xffff) clock.count += 1;
  else Object.assign(clock, { ms: clock.ms + 1, count: 0 });
  return `${prefix}_${clock.ms.toString(16).padStart(12, '0')}${clock.count.toString(16).padStart(4, '0')}`;
}
