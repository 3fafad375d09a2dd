// Secret chats: one ECDH P-256 key pair per (own user, peer) on this device, AES-256-GCM message texts.
// The wire format is shared with every other client of the service; see docs/secret-chats.md for its limits.
import { openSecretKeyStore, type SecretChatKeyPair, type SecretKeyStore } from './secretKeyStore';
import { bytesToBase64 } from '../transport/encoding';

export const SECRET_MARKER = '[[e2ee:v1]]';
const IV_BYTES = 12;
const TAG_BYTES = 16;
const CURVE = { name: 'ECDH', namedCurve: 'P-256' } as const;

export const MISSING_KEY_TEXT = 'Ключ секретного чата отсутствует на этом устройстве';
export const BAD_FORMAT_TEXT = 'Некорректный формат секретного сообщения';
export const DAMAGED_TEXT = 'Поврежденное секретное сообщение';

export const isSecretText = (text: string) => text.startsWith(SECRET_MARKER);
export const keyPairId = (own: string, peer: string) => `${own}:${peer}`;

const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

export interface SecretChatCrypto {
  ensureSecretChatKeyPair(own: string, peer: string): Promise<string>;
  encryptSecretText(own: string, peer: string, peerPublicKey: string, plaintext: string): Promise<string>;
  decryptSecretText(own: string, peer: string, peerPublicKey: string, text: string): Promise<string>;
}

export function createSecretChatCrypto(store: SecretKeyStore): SecretChatCrypto {
  async function ensureSecretChatKeyPair(own: string, peer: string): Promise<string> {
    const id = keyPairId(own, peer);
    let pair = await store.get(id);
    if (!pair) {
      // The private key is made non-extractable: it can derive keys but never be read out.
      const generated = await crypto.subtle.generateKey(CURVE, false, ['deriveKey']);
      pair = { id, privateKey: generated.privateKey, publicKey: generated.publicKey };
      await store.put(pair);
    }
    return bytesToBase64(new Uint8Array(await crypto.subtle.exportKey('raw', pair.publicKey)));
  }

  // One derivation per peer key: a long chat would otherwise repeat the ECDH step for every message.
  const derived = new Map<string, Promise<CryptoKey>>();
  function deriveSecretChatKey(own: string, peer: string, peerPublicKey: string): Promise<CryptoKey> {
    const id = `${keyPairId(own, peer)}:${peerPublicKey}`;
    let key = derived.get(id);
    if (!key) {
      key = deriveFresh(own, peer, peerPublicKey);
      derived.set(id, key);
      key.catch(() => derived.delete(id));
    }
    return key;
  }

  async function deriveFresh(own: string, peer: string, peerPublicKey: string): Promise<CryptoKey> {
    const pair: SecretChatKeyPair | undefined = await store.get(keyPairId(own, peer));
    if (!pair) throw new Error(MISSING_KEY_TEXT);
    const theirs = await crypto.subtle.importKey('raw', fromBase64(peerPublicKey), CURVE, false, []);
    // The AES key is the shared point's X coordinate as it is: the format other clients use.
    return crypto.subtle.deriveKey({ name: 'ECDH', public: theirs }, pair.privateKey, { name: 'AES-GCM', length: 256 }, false, [
      'encrypt',
      'decrypt',
    ]);
  }

  async function encryptSecretText(own: string, peer: string, peerPublicKey: string, plaintext: string): Promise<string> {
    const key = await deriveSecretChatKey(own, peer, peerPublicKey);
    const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
    const sealed = new Uint8Array(
      await crypto.subtle.encrypt({ name: 'AES-GCM', iv, tagLength: TAG_BYTES * 8 }, key, new TextEncoder().encode(plaintext)),
    );
    const out = new Uint8Array(IV_BYTES + sealed.length);
    out.set(iv);
    out.set(sealed, IV_BYTES);
    return SECRET_MARKER + bytesToBase64(out);
  }

  async function decryptSecretText(own: string, peer: string, peerPublicKey: string, text: string): Promise<string> {
    if (!isSecretText(text)) throw new Error(BAD_FORMAT_TEXT);
    const bytes = fromBase64(text.slice(SECRET_MARKER.length));
    // An empty text seals to the tag alone.
    if (bytes.length < IV_BYTES + TAG_BYTES) throw new Error(DAMAGED_TEXT);
    const key = await deriveSecretChatKey(own, peer, peerPublicKey);
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: bytes.slice(0, IV_BYTES), tagLength: TAG_BYTES * 8 },
      key,
      bytes.slice(IV_BYTES),
    );
    return new TextDecoder('utf-8', { fatal: false }).decode(plain);
  }

  return { ensureSecretChatKeyPair, encryptSecretText, decryptSecretText };
}

let pageCrypto: SecretChatCrypto | null = null;
const onDevice = () => (pageCrypto ??= createSecretChatCrypto(openSecretKeyStore()));

export const ensureSecretChatKeyPair = (own: string, peer: string) => onDevice().ensureSecretChatKeyPair(own, peer);
export const encryptSecretText = (own: string, peer: string, peerKey: string, plaintext: string) =>
  onDevice().encryptSecretText(own, peer, peerKey, plaintext);
export const decryptSecretText = (own: string, peer: string, peerKey: string, text: string) =>
  onDevice().decryptSecretText(own, peer, peerKey, text);

/** For display: the plaintext, or the failure's text in its place, so one bad message never breaks a chat. */
export async function readSecretText(decrypt: SecretChatCrypto['decryptSecretText'], own: string, peer: string, peerKey: string, text: string): Promise<{ ok: boolean; text: string }> {
  try {
    return { ok: true, text: await decrypt(own, peer, peerKey, text) };
  } catch (error) {
    const known = [BAD_FORMAT_TEXT, DAMAGED_TEXT, MISSING_KEY_TEXT];
    const message = error instanceof Error ? error.message : '';
    return { ok: false, text: known.includes(message) ? message : DAMAGED_TEXT };
  }
}
