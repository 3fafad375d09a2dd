// A secret chat of 5,000 encrypted messages: the decryption pass on opening the chat (aim: under 1 s), and the
// pass's cost for one more arriving message (aim: under 16 ms). Node's WebCrypto, keys held in memory.
// Run: node bench/conversation/secret-chat.bench.mjs
import { loadFrontend, measure } from '../frontend/load-core.mjs';

const SECRET = '/src/core/secret/secretChat.ts';
const PASS = '/src/conversation/secretChat.ts';
const { modules, close } = await loadFrontend([SECRET, PASS]);
const { createSecretChatCrypto } = modules[SECRET];
const { decryptionPass, decryptionKey } = modules[PASS];

const memoryStore = () => {
  const pairs = new Map();
  return { get: async (id) => pairs.get(id), put: async (pair) => void pairs.set(pair.id, pair) };
};
const alice = createSecretChatCrypto(memoryStore());
const bob = createSecretChatCrypto(memoryStore());
const aliceKey = await alice.ensureSecretChatKeyPair('alice', 'bob');
const bobKey = await bob.ensureSecretChatKeyPair('bob', 'alice');
const summary = {
  chat: { id: 's', type: 'secret' },
  secret: { status: 'active', initiator_id: 'alice', responder_id: 'bob', initiator_public_key: aliceKey, responder_public_key: bobKey },
};

const COUNT = 5000;
const messages = [];
for (let i = 0; i < COUNT; i += 1) {
  messages.push({ id: `m${i}`, chat_id: 's', sender_id: 'alice', text: await alice.encryptSecretText('alice', 'bob', bobKey, `сообщение номер ${i}`) });
}
const pass = (list, known) => decryptionPass({ summary, ownId: 'bob', peerId: 'alice', messages: list, known }, bob.decryptSecretText);

await measure(`opening: decrypt ${COUNT} messages`, 5, () => null, async () => {
  decryptionKey('s', summary, messages);
  await pass(messages, new Map());
});

const known = await pass(messages, new Map());
const arriving = { id: 'new', chat_id: 's', sender_id: 'alice', text: await alice.encryptSecretText('alice', 'bob', bobKey, 'ещё одно') };
const grown = [...messages, arriving];
await measure(`one arriving message in a chat of ${COUNT}`, 20, () => null, async () => {
  decryptionKey('s', summary, grown);
  await pass(grown, known);
});
await close();
