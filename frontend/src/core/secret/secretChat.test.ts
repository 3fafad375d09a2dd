import { describe, expect, it } from 'vitest';
import { BAD_FORMAT_TEXT, DAMAGED_TEXT, MISSING_KEY_TEXT, SECRET_MARKER, createSecretChatCrypto, isSecretText, readSecretText } from './secretChat';
import type { SecretChatKeyPair, SecretKeyStore } from './secretKeyStore';

/** One simulated device: its own key store, as IndexedDB would hold it. */
function device() {
  const records = new Map<string, SecretChatKeyPair>();
  const store: SecretKeyStore = {
    get: async (id) => records.get(id),
    put: async (pair) => void records.set(pair.id, pair),
  };
  return { records, ...createSecretChatCrypto(store) };
}

const decodedLength = (text: string) => atob(text.slice('[[e2ee:v1]]'.length)).length;

describe('secret chats between two devices', () => {
  it('Alice encrypts with her pair and Bob\'s key; Bob decrypts with his pair and Alice\'s key', async () => {
    const [alice, bob] = [device(), device()];
    const aliceKey = await alice.ensureSecretChatKeyPair('alice', 'bob');
    const bobKey = await bob.ensureSecretChatKeyPair('bob', 'alice');
    expect(aliceKey).toHaveLength(88);
    expect(await alice.ensureSecretChatKeyPair('alice', 'bob')).toBe(aliceKey);
    const one = await alice.encryptSecretText('alice', 'bob', bobKey, 'Привет 👋');
    const two = await alice.encryptSecretText('alice', 'bob', bobKey, 'Привет 👋');
    expect(one).not.toBe(two);
    expect(decodedLength(one)).toBe(new TextEncoder().encode('Привет 👋').length + 28);
    expect(await bob.decryptSecretText('bob', 'alice', aliceKey, one)).toBe('Привет 👋');
    expect(await bob.decryptSecretText('bob', 'alice', aliceKey, two)).toBe('Привет 👋');
  });

  it('keeps one non-extractable pair per direction on a device', async () => {
    const d = device();
    const ab = await d.ensureSecretChatKeyPair('a', 'b');
    const ba = await d.ensureSecretChatKeyPair('b', 'a');
    expect(ab).not.toBe(ba);
    expect(d.records.get('a:b')?.privateKey.extractable).toBe(false);
  });

  it('rejects bad texts with the fixed messages, before any key is needed where it can', async () => {
    const [alice, bob, stranger] = [device(), device(), device()];
    const aliceKey = await alice.ensureSecretChatKeyPair('alice', 'bob');
    const bobKey = await bob.ensureSecretChatKeyPair('bob', 'alice');
    const empty = await alice.encryptSecretText('alice', 'bob', bobKey, '');
    expect(decodedLength(empty)).toBe(28);
    await expect(bob.decryptSecretText('bob', 'alice', aliceKey, empty)).resolves.toBe('');
    const cut = SECRET_MARKER + btoa(atob(empty.slice(SECRET_MARKER.length)).slice(0, 27));
    await expect(bob.decryptSecretText('bob', 'alice', aliceKey, cut)).rejects.toThrow(DAMAGED_TEXT);
    await expect(bob.decryptSecretText('bob', 'alice', aliceKey, 'просто текст')).rejects.toThrow(BAD_FORMAT_TEXT);
    const good = await alice.encryptSecretText('alice', 'bob', bobKey, 'секрет');
    await expect(stranger.decryptSecretText('bob', 'alice', aliceKey, good)).rejects.toThrow(MISSING_KEY_TEXT);
    const at = good.length - 6;
    const tampered = good.slice(0, at) + (good[at] === 'A' ? 'B' : 'A') + good.slice(at + 1);
    await expect(bob.decryptSecretText('bob', 'alice', aliceKey, tampered)).rejects.toThrow();
    for (const bad of [tampered, '[[e2ee:v1]]###', cut]) {
      expect(await readSecretText(bob.decryptSecretText, 'bob', 'alice', aliceKey, bad)).toEqual({ ok: false, text: DAMAGED_TEXT });
    }
  });

  it('recognises the marker only at the very start, case-sensitively', () => {
    expect(isSecretText('[[e2ee:v1]]AAAA')).toBe(true);
    expect(isSecretText(' [[e2ee:v1]]AAAA')).toBe(false);
    expect(isSecretText('[[E2EE:v1]]AAAA')).toBe(false);
  });
});
