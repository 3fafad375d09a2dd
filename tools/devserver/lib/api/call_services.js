// Settings and room tokens of the call services. This server runs no STUN,
// TURN or Jitsi service: addresses point at loopback, Jitsi answers disabled,
// the LiveKit address is this server's own fake conference (../conference),
// and every credential but the conference room token is a random fake that
// grants nothing.
import { createHash, randomBytes } from 'node:crypto';
import { signConferenceToken } from '../conference/token.js';
import { filledText } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { controlledWebrtcReply, TURN_TTL_SECONDS } from '../webrtc_control.js';

const ICE_ADDRESS = '127.0.0.1:3478';

const serverHost = (store) => new URL(store.settings.publicUrl).host;
const livekitUrl = (store) => `ws://${serverHost(store)}/livekit`;
const fakeToken = (service) => `fake-${service}-${randomBytes(16).toString('hex')}`;

// TURN user names carry their expiry, as time-limited TURN credentials do.
function webrtcConfig({ store, account }) {
  const controlled = controlledWebrtcReply(store, account.user.id);
  if (controlled !== null) return ok(controlled);
  const username = `${Math.floor(Date.now() / 1000) + TURN_TTL_SECONDS}:${account.user.id}`;
  return ok({
    ice_servers: [
      { urls: [`stun:${ICE_ADDRESS}`] },
      { urls: [`turn:${ICE_ADDRESS}?transport=udp`, `turn:${ICE_ADDRESS}?transport=tcp`], username, credential: fakeToken('turn') },
    ],
    ttl: TURN_TTL_SECONDS,
  });
}

const livekitConfig = ({ store, conference }) => ok({ enabled: conference.enabled, url: livekitUrl(store) });

const jitsiConfig = ({ store }) => ok({ enabled: false, domain: serverHost(store), call_provider: 'legacy' });

// A token request names its call; a blank call id counts as none.
function forCall(handle) {
  return (ctx) => {
    const callId = filledText(ctx.body, 'call_id');
    return callId ? handle(ctx, callId) : fail(400, 'invalid_input', 'call_id is required');
  };
}

// The room is the call, the identity the signed-in user.
function livekitToken({ store, account }, callId) {
  return ok({ url: livekitUrl(store), token: signConferenceToken(store, { room: callId, identity: account.user.id }) });
}

// Everyone in one call, or in one group's call, meets in the same room.
function jitsiToken({ store, body }, callId) {
  const key = filledText(body, 'group_chat_id') ?? callId;
  const room = `room-${createHash('sha256').update(key).digest('hex').slice(0, 24)}`;
  return ok({ domain: serverHost(store), room, jwt: fakeToken('jitsi') });
}

export const callServiceRoutes = [
  { method: 'GET', path: '/app/webrtc', auth: true, handle: webrtcConfig },
  { method: 'GET', path: '/app/livekit', handle: livekitConfig },
  { method: 'GET', path: '/app/jitsi', handle: jitsiConfig },
  { method: 'POST', path: '/calls/livekit/token', auth: true, handle: forCall(livekitToken) },
  { method: 'POST', path: '/calls/jitsi/token', auth: true, handle: forCall(jitsiToken) },
];
