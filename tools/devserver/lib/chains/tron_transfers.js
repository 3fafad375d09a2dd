// The TRON node's transfers: it builds TRX and TRC-20 transactions with their protobuf
// `raw_data_hex` (a small encoder of its own) and a txID that is its SHA-256, and on broadcast
// recovers the signer from the signature and moves the balances. The `tron_lie` seed makes the
// node hand out transactions that do not match the request, as a dishonest node could.
import { createHash, randomBytes } from 'node:crypto';
import { secp256k1 } from '@noble/curves/secp256k1.js';
import { keccak_256 } from '@noble/hashes/sha3.js';
import { ok } from '../http/reply.js';
import { TRC20_USDT_CONTRACT, chainState, tronAccount } from './state.js';
import { decodeBase58Check, encodeBase58Check } from './tron_address.js';

const TRANSFER_SELECTOR = 'a9059cbb';  // transfer(address,uint256)
const TRANSFER_CONTRACT = 1;
const TRIGGER_SMART_CONTRACT = 31;
const hexText = (text) => Buffer.from(text, 'utf8').toString('hex');
const sha256 = (data) => createHash('sha256').update(data).digest();

function varint(value) {
  let n = BigInt(value);
  const out = [];
  do {
    let byte = Number(n & 0x7fn);
    n >>= 7n;
    if (n) byte |= 0x80;
    out.push(byte);
  } while (n);
  return Buffer.from(out);
}
const numberField = (field, value) => Buffer.concat([varint(field << 3), varint(value)]);
const bytesField = (field, bytes) => Buffer.concat([varint((field << 3) | 2), varint(bytes.length), bytes]);

function rawData(type, typeName, contractValue, feeLimit) {
  const now = Date.now();
  const parameter = Buffer.concat([bytesField(1, Buffer.from(`type.googleapis.com/protocol.${typeName}`)), bytesField(2, contractValue)]);
  const contract = Buffer.concat([numberField(1, type), bytesField(2, parameter)]);
  return Buffer.concat([
    bytesField(1, randomBytes(2)),
    bytesField(4, randomBytes(8)),
    numberField(8, now + 60_000),
    bytesField(11, contract),
    numberField(14, now),
    ...(feeLimit === undefined ? [] : [numberField(18, feeLimit)]),
  ]);
}

// Another account than `address`, for a node that lies about the recipient.
const otherThan = (address) => Buffer.concat([address.subarray(0, 20), Buffer.from([address[20] ^ 0xff])]);

// The node's answer for what it was asked, as the lie (if any) changes it; the pending record
// is what the signed bytes really say.
function issue(store, request) {
  const state = chainState(store);
  const lie = state.tronLie;
  const real = { ...request };
  if (lie === 'recipient') real.to = otherThan(request.to);
  if (lie === 'amount') real.amount = BigInt(request.amount) + 1n;
  if (lie === 'contract' && request.kind === 'trc20') real.contract = otherThan(request.contract);
  if (lie === 'fee_limit' && request.kind === 'trc20') real.feeLimit = 10_000_000;
  const raw =
    real.kind === 'trx'
      ? rawData(TRANSFER_CONTRACT, 'TransferContract', Buffer.concat([bytesField(1, real.owner), bytesField(2, real.to), numberField(3, real.amount)]))
      : rawData(
          TRIGGER_SMART_CONTRACT,
          'TriggerSmartContract',
          Buffer.concat([bytesField(1, real.owner), bytesField(2, real.contract), bytesField(4, trc20Data(real.to, real.amount))]),
          real.feeLimit,
        );
  const txID = lie === 'txid' ? randomBytes(32).toString('hex') : sha256(raw).toString('hex');
  state.tronPending.set(txID, { ...real, raw: raw.toString('hex') });
  return { txID, raw_data_hex: raw.toString('hex') };
}

function trc20Data(to, amount) {
  return Buffer.from(`${TRANSFER_SELECTOR}${'0'.repeat(24)}${to.subarray(1).toString('hex')}${BigInt(amount).toString(16).padStart(64, '0')}`, 'hex');
}

export function createTransaction({ store, body }) {
  const owner = decodeBase58Check(String(body?.owner_address ?? ''));
  const to = decodeBase58Check(String(body?.to_address ?? ''));
  if (!owner || !to || !Number.isInteger(body?.amount) || body.amount <= 0) {
    return ok({ Error: 'class org.tron.core.exception.ContractValidateException : invalid transfer' });
  }
  const { txID, raw_data_hex } = issue(store, { kind: 'trx', owner, to, amount: body.amount });
  return ok({
    visible: true,
    txID,
    raw_data: { contract: [{ type: 'TransferContract', parameter: { value: { amount: body.amount, owner_address: body.owner_address, to_address: body.to_address } } }] },
    raw_data_hex,
  });
}

export function triggerSmartContract({ store, body }) {
  const owner = decodeBase58Check(String(body?.owner_address ?? ''));
  const contract = decodeBase58Check(String(body?.contract_address ?? ''));
  const parameter = String(body?.parameter ?? '');
  if (!owner || !contract || body?.function_selector !== 'transfer(address,uint256)' || !/^[0-9a-f]{128}$/.test(parameter)) {
    return ok({ result: { code: 'CONTRACT_VALIDATE_ERROR', message: hexText('invalid trigger request') } });
  }
  const to = Buffer.concat([Buffer.from([0x41]), Buffer.from(parameter.slice(24, 64), 'hex')]);
  const amount = BigInt(`0x${parameter.slice(64)}`);
  const request = { kind: 'trc20', owner, contract, to, amount, feeLimit: body.fee_limit };
  const { txID, raw_data_hex } = issue(store, request);
  return ok({
    result: { result: true },
    transaction: {
      visible: true,
      txID,
      raw_data: { contract: [{ type: 'TriggerSmartContract', parameter: { value: { owner_address: body.owner_address, contract_address: body.contract_address, data: `${TRANSFER_SELECTOR}${parameter}` } } }], fee_limit: body.fee_limit },
      raw_data_hex,
    },
  });
}

// The base58 address of whoever made `signature` (r, s, recovery id in hex) over the txID.
function signer(txID, signature) {
  if (!/^[0-9a-f]{130}$/i.test(signature)) return null;
  const recovery = Number.parseInt(signature.slice(128), 16) % 27;
  const recovered = Buffer.concat([Buffer.from([recovery]), Buffer.from(signature.slice(0, 128), 'hex')]);
  try {
    const compressed = secp256k1.recoverPublicKey(recovered, Buffer.from(txID, 'hex'), { prehash: false });
    const full = secp256k1.Point.fromBytes(compressed).toBytes(false);
    return Buffer.concat([Buffer.from([0x41]), Buffer.from(keccak_256(full.subarray(1))).subarray(12)]);
  } catch {
    return null;
  }
}

const refused = (code, message) => ok({ result: false, code, message: hexText(message) });

// Read after the sender's debit, so a transfer to oneself moves nothing.
function credit(store, address, change) {
  const receiver = tronAccount(store, address);
  chainState(store).tron.set(address, { ...receiver, ...change(receiver) });
}

// Applies a signed transaction the node issued: {txid} or {code, message}.
export function applyTronTransaction(store, tx) {
  const state = chainState(store);
  const txID = String(tx?.txID ?? '');
  const pending = state.tronPending.get(txID);
  if (!pending) return { code: 'TRANSACTION_EXPIRATION_ERROR', message: 'unknown or already broadcast transaction' };
  if (tx.raw_data_hex !== pending.raw || sha256(Buffer.from(pending.raw, 'hex')).toString('hex') !== txID) {
    return { code: 'SIGERROR', message: 'txID is not the hash of raw_data_hex' };
  }
  const from = signer(txID, String(tx.signature?.[0] ?? ''));
  if (!from || !from.equals(pending.owner)) return { code: 'SIGERROR', message: 'validate signature error' };
  const ownerText = encodeBase58Check(pending.owner);
  const toText = encodeBase58Check(pending.to);
  const owner = tronAccount(store, ownerText);
  // The sender's history gains the transfer as the node would list it.
  const block_timestamp = Date.now();
  if (pending.kind === 'trx') {
    if (BigInt(owner.balance ?? 0) < BigInt(pending.amount)) return { code: 'CONTRACT_VALIDATE_ERROR', message: 'balance is not sufficient' };
    const value = { amount: Number(pending.amount), owner_address: pending.owner.toString('hex'), to_address: pending.to.toString('hex') };
    const listed = { txID, block_timestamp, raw_data: { contract: [{ type: 'TransferContract', parameter: { value } }] } };
    state.tron.set(ownerText, {
      ...owner,
      balance: Number(BigInt(owner.balance ?? 0) - BigInt(pending.amount)),
      transactions: [...owner.transactions, listed],
    });
    credit(store, toText, (receiver) => ({ balance: Number(BigInt(receiver.balance ?? 0) + BigInt(pending.amount)) }));
  } else {
    if (encodeBase58Check(pending.contract) !== TRC20_USDT_CONTRACT) return { code: 'CONTRACT_VALIDATE_ERROR', message: 'no such contract' };
    if (BigInt(owner.trc20) < pending.amount) return { code: 'REVERT', message: 'transfer amount exceeds balance' };
    const token_info = { address: TRC20_USDT_CONTRACT, symbol: 'USDT', decimals: 6 };
    const listed = { transaction_id: txID, block_timestamp, from: ownerText, to: toText, value: pending.amount.toString(), type: 'Transfer', token_info };
    state.tron.set(ownerText, {
      ...owner,
      trc20: (BigInt(owner.trc20) - pending.amount).toString(),
      trc20_transfers: [...owner.trc20_transfers, listed],
    });
    credit(store, toText, (receiver) => ({ trc20: (BigInt(receiver.trc20) + pending.amount).toString() }));
  }
  state.tronPending.delete(txID);
  state.tronBroadcast.push({ txID, kind: pending.kind, owner: ownerText, to: toText, amount: pending.amount.toString() });
  return { txid: txID };
}

export function broadcastTransaction({ store, body }) {
  const outcome = applyTronTransaction(store, body);
  return outcome.txid ? ok({ result: true, txid: outcome.txid }) : refused(outcome.code, outcome.message);
}
