// Writes the wallet test fixtures from libraries independent of ours. Run once at development
// time (`npm install && npm run generate` in this folder); the output is committed and the
// host build never runs this script.
import { readFileSync, writeFileSync } from 'node:fs';
import { strict as assert } from 'node:assert';
import * as bip39 from '@scure/bip39';
import { wordlist } from '@scure/bip39/wordlists/english.js';
import { HDKey as Bip32Key } from '@scure/bip32';
import { HDKey as Slip10Key } from 'micro-ed25519-hdkey';
import { ed25519 } from '@noble/curves/ed25519.js';
import { secp256k1 } from '@noble/curves/secp256k1.js';
import { keccak_256 } from '@noble/hashes/sha3.js';
import { bytesToHex, hexToBytes } from '@noble/hashes/utils.js';
import bs58check from 'bs58check';
import { Address, beginCell, Cell, external, internal, storeMessage, SendMode } from '@ton/core';
import { WalletContractV4, WalletContractV5R1 } from '@ton/ton';

const out = new URL('../../tests/core/wallet/fixtures/', import.meta.url);
const write = (name, value) => writeFileSync(new URL(name, out), JSON.stringify(value, null, 2) + '\n');

// BIP-39 reference English vectors (entropy and phrase as published); seeds under "TREZOR".
const bip39Pairs = [
  ['00000000000000000000000000000000', 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about'],
  ['7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f', 'legal winner thank year wave sausage worth useful legal winner thank yellow'],
  ['80808080808080808080808080808080', 'letter advice cage absurd amount doctor acoustic avoid letter advice cage above'],
  ['ffffffffffffffffffffffffffffffff', 'zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong'],
  ['000000000000000000000000000000000000000000000000', 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon agent'],
  ['0000000000000000000000000000000000000000000000000000000000000000', 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art'],
  ['ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff', 'zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote'],
  ['9e885d952ad362caeb4efe34a8e91bd2', 'ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic'],
  ['f585c11aec520db57dd353c69554b21a89b20fb0650966fa0a9d6f74fd989d8f', 'void come effort suffer camp survey warrior heavy shoot primary clutch crush open amazing screen patrol group space point ten exist slush involve unfold'],
];
const bip39Vectors = bip39Pairs.map(([entropy, mnemonic]) => {
  assert.equal(bip39.entropyToMnemonic(hexToBytes(entropy), wordlist), mnemonic);
  return { entropy, mnemonic, seed: bytesToHex(bip39.mnemonicToSeedSync(mnemonic, 'TREZOR')) };
});
assert.equal(bip39Vectors[0].seed.slice(0, 32), 'c55257c360c07c72029aebc1b53c05ed');
write('bip39_vectors.json', { source: 'BIP-39 reference English test vectors (trezor/python-mnemonic vectors.json)', passphrase: 'TREZOR', vectors: bip39Vectors });

// SLIP-0010 "Test vector 1 for ed25519" and "Test vector 2 for ed25519".
const seed1 = '000102030405060708090a0b0c0d0e0f';
const seed2 = 'fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b7875726f6c696663605d5a5754514e4b484542';
const slip10 = [
  { seed: seed1, paths: ["m", "m/0'", "m/0'/1'", "m/0'/1'/2'", "m/0'/1'/2'/2'", "m/0'/1'/2'/2'/1000000000'"] },
  { seed: seed2, paths: ["m", "m/0'", "m/0'/2147483647'", "m/0'/2147483647'/1'", "m/0'/2147483647'/1'/2147483646'", "m/0'/2147483647'/1'/2147483646'/2'"] },
].map(({ seed, paths }) => ({
  seed,
  chains: paths.map((path) => {
    const key = Slip10Key.fromMasterSeed(seed).derive(path);
    return { path, private_key: bytesToHex(key.privateKey), public_key: bytesToHex(key.publicKeyRaw) };
  }),
}));
assert.equal(slip10[0].chains[0].private_key, '2b4be7f19ee27bbf30c667b642d5f4aa69fd169872f8fc3059c08ebae2eb19e7');
assert.equal(slip10[0].chains[5].private_key, '8f94d394a8e8fd6b1bc2f3f49f5c47e385281d5c17e65324b0f62483e37e8793');
write('slip10_ed25519_vectors.json', { source: 'SLIP-0010 test vectors 1 and 2 for ed25519', vectors: slip10 });

// BIP-32 test vectors 1, 2 and 3 (private keys of each chain).
const bip32 = [
  { seed: seed1, paths: ["m", "m/0'", "m/0'/1", "m/0'/1/2'", "m/0'/1/2'/2", "m/0'/1/2'/2/1000000000"] },
  { seed: seed2, paths: ["m", "m/0", "m/0/2147483647'", "m/0/2147483647'/1", "m/0/2147483647'/1/2147483646'", "m/0/2147483647'/1/2147483646'/2"] },
  { seed: '4b381541583be4423346c643850da4b320e46a87ae3d2a4e6da11eba819cd4acba45d239319ac14f863b8d5ab5a0d0c64d2e8a1e7d1457df2e5a3c51c73235be', paths: ["m", "m/0'"] },
].map(({ seed, paths }) => ({
  seed,
  chains: paths.map((path) => {
    const key = Bip32Key.fromMasterSeed(hexToBytes(seed)).derive(path);
    return { path, xprv: key.privateExtendedKey, private_key: bytesToHex(key.privateKey) };
  }),
}));
assert.equal(bip32[0].chains[0].xprv, 'xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi');
write('bip32_vectors.json', { source: 'BIP-32 test vectors 1, 2 and 3', vectors: bip32 });

// RFC 8032 section 7.1, tests 1 to 3.
const rfc8032 = [
  ['9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60', ''],
  ['4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb', '72'],
  ['c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7', 'af82'],
].map(([secret, message]) => ({
  secret,
  public_key: bytesToHex(ed25519.getPublicKey(hexToBytes(secret))),
  message,
  signature: bytesToHex(ed25519.sign(hexToBytes(message), hexToBytes(secret))),
}));
assert.equal(rfc8032[0].public_key, 'd75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a');
assert.equal(rfc8032[0].signature.slice(0, 32), 'e5564300c360ac729086e2cc806e828a');
write('rfc8032_vectors.json', { source: 'RFC 8032 section 7.1, Ed25519 tests 1 to 3', vectors: rfc8032 });

// The fixed wallet: one phrase through both derivations, the addresses and signed transfers.
const mnemonic = bip39.entropyToMnemonic(hexToBytes('a0a1a2a3a4a5a6a7a8a9aaabacadaeaf'), wordlist);
const seed = bip39.mnemonicToSeedSync(mnemonic, '');
const ton = Slip10Key.fromMasterSeed(bytesToHex(seed)).derive("m/44'/607'/0'");
const tonPublic = Buffer.from(ton.publicKeyRaw);
const tronKey = Bip32Key.fromMasterSeed(seed).derive("m/44'/195'/0'/0/0");
const tronPublic = secp256k1.getPublicKey(tronKey.privateKey, false);
const tronAddress = new Uint8Array([0x41, ...keccak_256(tronPublic.slice(1)).slice(12)]);

const v4 = WalletContractV4.create({ workchain: 0, publicKey: tonPublic });
const v5 = WalletContractV5R1.create({ workchain: 0, publicKey: tonPublic });
assert.equal(v4.walletId, 698983191);
const secretKey = Buffer.concat([Buffer.from(ton.privateKey), tonPublic]);
const recipient = Address.parse('EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPrHF');
const usdtMaster = Address.parse('EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs');
const seqno = 7;
const validUntil = 1767225600;
// Long enough that the body cannot sit inline in the message cell, as the wallet always writes it.
const comment = 'Payment for order 42: thank you! '.repeat(3);
const commentCell = beginCell().storeUint(0, 32).storeBuffer(Buffer.from(comment)).endCell();
const jettonBody = beginCell().storeUint(0x0f8a7ea5, 32).storeUint(0, 64).storeCoins(2500000n).storeAddress(recipient)
  .storeAddress(v5.address).storeBit(0).storeCoins(1n).storeBit(1).storeRef(commentCell).endCell();

function signedTransfer(contract, name, deployed, message, describe) {
  const body = contract.createTransfer({ seqno, secretKey, messages: [message], sendMode: SendMode.PAY_GAS_SEPARATELY | SendMode.IGNORE_ERRORS, timeout: validUntil });
  const ext = external({ to: contract.address, init: deployed ? undefined : contract.init, body });
  const cell = beginCell().store(storeMessage(ext, { forceRef: true })).endCell();
  return { contract: name, deployed, seqno, valid_until: validUntil, message: describe, message_hash: cell.hash().toString('hex'), boc: cell.toBoc({ idx: false, crc32: true }).toString('base64') };
}
const payment = { destination: recipient.toRawString(), amount: '1500000000', bounce: true };
const transfers = [
  signedTransfer(v4, 'v4', true, internal({ to: recipient, value: 1500000000n, bounce: true, body: commentCell }), { ...payment, comment }),
  signedTransfer(v4, 'v4', false, internal({ to: recipient, value: 1500000000n, bounce: true }), payment),
  signedTransfer(v5, 'v5', true, internal({ to: recipient, value: 1500000000n, bounce: true }), payment),
  signedTransfer(v5, 'v5', false, internal({ to: v5.address, value: 50000000n, bounce: true, body: jettonBody }),
    { destination: v5.address.toRawString(), amount: '50000000', bounce: true, jetton: { amount: '2500000', destination: recipient.toRawString(), response_destination: v5.address.toRawString(), comment } }),
];

const codeHash = (c) => c.init.code.hash().toString('hex');
write('wallet_fixture.json', {
  source: 'Derived with @scure/bip39, micro-ed25519-hdkey, @scure/bip32, @noble/curves, @noble/hashes, bs58check, @ton/core and @ton/ton',
  mnemonic,
  seed: bytesToHex(seed),
  ton_private_key: bytesToHex(ton.privateKey),
  ton_public_key: tonPublic.toString('hex'),
  tron_private_key: bytesToHex(tronKey.privateKey),
  tron_public_key: bytesToHex(tronPublic),
  tron_address_hex: bytesToHex(tronAddress),
  tron_address: bs58check.encode(tronAddress),
  v4_code_hash: codeHash(v4),
  v5_code_hash: codeHash(v5),
  v4_address_raw: v4.address.toRawString(),
  v4_address: v4.address.toString({ bounceable: true }),
  v5_address_raw: v5.address.toRawString(),
  v5_address: v5.address.toString({ bounceable: false }),
  comment_cell_hash: commentCell.hash().toString('hex'),
  jetton_body_hash: jettonBody.hash().toString('hex'),
  usdt_master_raw: usdtMaster.toRawString(),
  owner_address_stack: beginCell().storeAddress(usdtMaster).endCell().toBoc({ idx: false, crc32: true }).toString('base64'),
  transfers,
});

// The built-in contract code, the texts exactly as @ton/ton ships them.
const shipped = (file, pattern) => readFileSync(new URL(`node_modules/@ton/ton/dist/wallets/${file}`, import.meta.url), 'utf8').match(pattern)[1];
const v4Base64 = shipped('v4/WalletContractV4.js', /Cell\.fromBoc\(Buffer\.from\("([A-Za-z0-9+/=]+)", "base64"\)\)/);
const v5Hex = shipped('v5r1/WalletContractV5R1.js', /Cell\.fromBoc\(Buffer\.from\("([0-9a-f]+)", "hex"\)\)/);
assert.equal(Cell.fromBoc(Buffer.from(v4Base64, 'base64'))[0].hash().toString('hex'), codeHash(v4));
assert.equal(Cell.fromBoc(Buffer.from(v5Hex, 'hex'))[0].hash().toString('hex'), codeHash(v5));
write('wallet_code.json', { source: '@ton/ton WalletContractV4 and WalletContractV5R1', v4_base64: v4Base64, v5_hex: v5Hex });
console.log('fixtures written');
