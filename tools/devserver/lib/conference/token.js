// Access tokens of the conference rooms: HS256 JWTs in the claim layout LiveKit reads (identity in
// `sub`, the room grant in `video`), signed with a key made for this run of the server.
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

const TTL_SECONDS = 6 * 3600;
const keys = new WeakMap();

function keyOf(store) {
  let key = keys.get(store);
  if (!key) {
    key = randomBytes(32);
    keys.set(store, key);
  }
  return key;
}

const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const sign = (store, text) => createHmac('sha256', keyOf(store)).update(text).digest();

export function signConferenceToken(store, { room, identity, now = Date.now() }) {
  const seconds = Math.floor(now / 1000);
  const claims = {
    iss: 'korvallin-devserver',
    sub: identity,
    nbf: seconds,
    exp: seconds + TTL_SECONDS,
    video: { room, roomJoin: true, canPublish: true, canSubscribe: true },
  };
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part(claims)}`;
  return `${unsigned}.${sign(store, unsigned).toString('base64url')}`;
}

/** The room and identity of a token this run signed and that is still valid, else null. */
export function verifyConferenceToken(store, token, now = Date.now()) {
  if (typeof token !== 'string') return null;
  const [header, claims, signature, extra] = token.split('.');
  if (!header || !claims || !signature || extra !== undefined) return null;
  const expected = sign(store, `${header}.${claims}`);
  const given = Buffer.from(signature, 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
  let head;
  let body;
  try {
    head = JSON.parse(Buffer.from(header, 'base64url').toString());
    body = JSON.parse(Buffer.from(claims, 'base64url').toString());
  } catch {
    return null;
  }
  if (head?.alg !== 'HS256' || typeof body?.sub !== 'string' || typeof body?.video?.room !== 'string') return null;
  const seconds = now / 1000;
  if (!(body.nbf <= seconds && seconds < body.exp) || body.video.roomJoin !== true) return null;
  return { room: body.video.room, identity: body.sub };
}
