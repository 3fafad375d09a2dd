// What the TON stand-in does with a sent bag of cells: it reads the v5 wallet's external message
// with @ton/core, checks the state init of an undeployed wallet, the signature against the
// wallet's key, the wallet id, the seqno and valid_until, then moves the coins (and USDT for a
// jetton transfer to the sender's own USDT jetton wallet) and bumps the seqno.
import { createPublicKey, verify } from 'node:crypto';
import { Cell, beginCell, contractAddress, loadMessage, loadMessageRelaxed } from '@ton/core';
import { chainState, tonAccount } from './state.js';

const SIGNED_REQUEST = 0x7369676e;
const SEND_MSG = 0x0ec3c86d;
const V5_WALLET_ID = 2147483409;
const JETTON_TRANSFER = 0x0f8a7ea5;
const SIGNATURE_BITS = 512;
// What the stand-in burns per accepted external message.
export const TON_FEE = 5_000_000n;

const ED25519_SPKI_PREFIX = Buffer.from('302a300506032b6570032100', 'hex');
const keyOf = (address) => `${address.workChain}:${address.hash.toString('hex')}`;

function signatureValid(publicKey, hash, signature) {
  const key = createPublicKey({ key: Buffer.concat([ED25519_SPKI_PREFIX, publicKey]), format: 'der', type: 'spki' });
  return verify(null, hash, key, signature);
}

// The signed request without its trailing signature, and that signature.
function splitSignature(body) {
  const bits = body.bits.length;
  if (bits < SIGNATURE_BITS + 129) return null;
  const signature = body.beginParse().skip(bits - SIGNATURE_BITS).loadBuffer(64);
  const builder = beginCell().storeBits(body.bits.substring(0, bits - SIGNATURE_BITS));
  for (const ref of body.refs) builder.storeRef(ref);
  return { unsigned: builder.endCell(), signature };
}

function walletKey(message, account) {
  if (account.state === 'active') {
    return account.public_key ? { publicKey: Buffer.from(account.public_key, 'hex') } : { error: 'wallet key unknown' };
  }
  if (!message.init?.code || !message.init?.data) return { error: 'account is not deployed and no state init was attached' };
  if (!contractAddress(message.info.dest.workChain, message.init).equals(message.info.dest)) {
    return { error: 'state init does not match the destination address' };
  }
  const data = message.init.data.beginParse();
  data.loadBit();
  data.loadUint(32);
  data.loadUint(32);
  return { publicKey: data.loadBuffer(32) };
}

function outMessages(list) {
  const messages = [];
  for (let node = list; node.refs.length > 0; ) {
    const slice = node.beginParse();
    const previous = slice.loadRef();
    if (slice.loadUint(32) !== SEND_MSG) throw new Error('unknown out action');
    const mode = slice.loadUint(8);
    messages.push({ mode, message: loadMessageRelaxed(slice.loadRef().beginParse()) });
    node = previous;
  }
  return messages.reverse();
}

function commentOf(cell) {
  if (!cell) return null;
  const slice = cell.beginParse();
  if (slice.remainingBits < 32 || slice.loadUint(32) !== 0) return null;
  return slice.loadBuffer(slice.remainingBits / 8).toString('utf8');
}

function jettonTransfer(body) {
  const slice = body.beginParse();
  if (slice.loadUint(32) !== JETTON_TRANSFER) return null;
  slice.loadUintBig(64);
  const amount = slice.loadCoins();
  const destination = slice.loadAddress();
  slice.loadAddress();
  if (slice.loadBit()) slice.loadRef();
  const forwardAmount = slice.loadCoins();
  const comment = slice.loadBit() ? commentOf(slice.loadRef()) : null;
  return { amount, destination, forwardAmount, comment };
}

function readTransfer(store, bocBase64) {
  const roots = Cell.fromBoc(Buffer.from(bocBase64, 'base64'));
  if (roots.length !== 1) return { error: 'a bag of one root is expected' };
  const message = loadMessage(roots[0].beginParse());
  if (message.info.type !== 'external-in') return { error: 'not an external message' };
  const { key, account } = tonAccount(store, message.info.dest.toRawString());
  const { publicKey, error } = walletKey(message, account);
  if (error) return { error };
  const signed = splitSignature(message.body);
  if (!signed || !signatureValid(publicKey, signed.unsigned.hash(), signed.signature)) return { error: 'signature check failed' };
  const request = signed.unsigned.beginParse();
  if (request.loadUint(32) !== SIGNED_REQUEST) return { error: 'not a signed request' };
  if (request.loadUint(32) !== V5_WALLET_ID) return { error: 'wrong wallet id' };
  const validUntil = request.loadUint(32);
  if (validUntil < Math.floor(Date.now() / 1000)) return { error: 'message expired' };
  const seqno = request.loadUint(32);
  if (seqno !== account.seqno) return { error: `seqno ${seqno} does not match the wallet's ${account.seqno}` };
  if (!request.loadBit()) return { error: 'no out actions' };
  const messages = outMessages(request.loadRef());
  return { key, account, publicKey, seqno, messages, hash: roots[0].hash().toString('hex') };
}

function credit(store, address, field, amount) {
  const state = chainState(store);
  const key = keyOf(address);
  const account = { ...tonAccount(store, key).account };
  if (field === 'balance') account.balance = (BigInt(account.balance) + amount).toString();
  else account.usdt = { ...(account.usdt ?? {}), balance: (BigInt(account.usdt?.balance ?? 0) + amount).toString() };
  state.ton.set(key, account);
}

// Accepts the bag or says why not: {hash} or {error}. Nothing moves on an error.
export function acceptBoc(store, bocBase64) {
  let transfer;
  try {
    transfer = readTransfer(store, bocBase64);
  } catch (err) {
    return { error: `cannot read the message: ${err.message}` };
  }
  if (transfer.error) return transfer;
  const { key, account, publicKey, seqno, messages, hash } = transfer;
  const total = messages.reduce((sum, { message }) => sum + message.info.value.coins, TON_FEE);
  if (BigInt(account.balance) < total) return { error: 'insufficient balance for the messages and the fee' };
  const record = { hash, boc: bocBase64, seqno, deployed: account.state === 'active', messages: [] };
  let usdt = BigInt(account.usdt?.balance ?? 0);
  const moves = [];
  // The sender's history gains the transfer as the indexer would list it.
  const now = Math.floor(Date.now() / 1000);
  const outMsgs = [];
  const jettonsSent = [];
  for (const { mode, message } of messages) {
    const to = message.info.dest;
    const entry = { mode, to: to.toRawString(), value: message.info.value.coins.toString(), bounce: message.info.bounce };
    const jetton = account.usdt?.wallet && keyOf(to) === tonAccount(store, account.usdt.wallet).key ? jettonTransfer(message.body) : null;
    if (jetton) {
      if (usdt < jetton.amount) return { error: 'jetton wallet balance too low' };
      usdt -= jetton.amount;
      entry.jetton = { amount: jetton.amount.toString(), destination: jetton.destination.toRawString(), forwardAmount: jetton.forwardAmount.toString(), comment: jetton.comment };
      moves.push(() => credit(store, jetton.destination, 'usdt', jetton.amount));
      jettonsSent.push({ transaction_now: now, transaction_hash: hash, amount: entry.jetton.amount, source: key, destination: entry.jetton.destination });
    } else {
      entry.comment = commentOf(message.body?.bits.length ? message.body : null);
      moves.push(() => credit(store, to, 'balance', message.info.value.coins));
      outMsgs.push({ value: entry.value, source: key, destination: entry.to });
    }
    record.messages.push(entry);
  }
  const state = chainState(store);
  const usdtField = account.usdt ? { usdt: { ...account.usdt, balance: usdt.toString() } } : {};
  const sentTransaction = outMsgs.length ? [{ now, hash, in_msg: { source: null, value: null }, out_msgs: outMsgs }] : [];
  state.ton.set(key, {
    ...account,
    ...usdtField,
    transactions: [...account.transactions, ...sentTransaction],
    jetton_transfers: [...account.jetton_transfers, ...jettonsSent],
    balance: (BigInt(account.balance) - total).toString(),
    seqno: seqno + 1,
    state: 'active',
    public_key: publicKey.toString('hex'),
  });
  for (const move of moves) move();
  state.sent.push(record);
  return { hash };
}
