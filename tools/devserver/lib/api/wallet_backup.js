// The wallet's server side: the password-sealed backup record, the backup code's verifier
// public key and its challenges (three positions, a nonce, an expiry, used once), proofs
// checked with the verifier key, the custodial wallet with its deposit intents, and each
// user's public wallet availability. The server never receives a word of the phrase: a body
// that carries words or answers is refused.
import { createHash, createPublicKey, randomBytes, randomInt, verify } from 'node:crypto';
import { field, text } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { newId, nowIso } from '../store.js';

const CHALLENGE_TTL_MS = 5 * 60 * 1000;
const CHALLENGE_POSITIONS = 3;
const PHRASE_WORDS = 12;
const PROOF_HEADER = 'korvallin wallet backup proof v1';
const DEPOSIT_LIMIT_MINOR = 100000; // 1,000.00 USD in cents

function walletState(store, account) {
  store.wallets ??= new Map();
  const id = account.user.id;
  if (!store.wallets.has(id)) {
    store.wallets.set(id, { backup: null, verifierKey: null, challenges: new Map(), deposits: [], availability: null });
  }
  return store.wallets.get(id);
}

const usd = (minor) => `${Math.floor(minor / 100)}.${String(minor % 100).padStart(2, '0')}`;

function refusesSecrets(body) {
  for (const key of ['words', 'answers', 'mnemonic']) {
    if (field(body, key) !== undefined) return fail(400, 'invalid_input', `${key} is never accepted`);
  }
  return null;
}

// The signed text of the host: a fixed first line, then "\n{byte length}:{value}" per field.
export function proofMessage(fields) {
  return [PROOF_HEADER, ...fields.map((value) => `${Buffer.byteLength(value)}:${value}`)].join('\n');
}

function publicKeyOf(base64) {
  const raw = Buffer.from(base64, 'base64');
  if (raw.length !== 32 || raw.toString('base64') !== base64) return null;
  return createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: raw.toString('base64url') }, format: 'jwk' });
}

// The challenge named in the body, taken out whatever the outcome, then the proof over `fields`.
function checkProof(state, body, operation, extra = []) {
  const refused = refusesSecrets(body);
  if (refused) return { error: refused };
  const challengeId = text(body, 'challenge_id');
  const proof = text(body, 'proof');
  if (!challengeId || !proof) return { error: fail(400, 'invalid_input', 'challengeId and proof are required') };
  const challenge = state.challenges.get(challengeId);
  state.challenges.delete(challengeId);
  if (!challenge) return { error: fail(404, 'challenge_not_found', 'Проверка не найдена, начните заново') };
  if (challenge.expiresAt <= Date.now()) return { error: fail(410, 'challenge_expired', 'Время проверки истекло') };
  const key = state.verifierKey && publicKeyOf(state.verifierKey);
  const signature = Buffer.from(proof, 'base64');
  const message = Buffer.from(proofMessage([challengeId, challenge.nonce, operation, ...extra]));
  if (!key || signature.length !== 64 || !verify(null, message, key, signature)) {
    return { error: fail(403, 'invalid_proof', 'Подтверждение не прошло проверку') };
  }
  return {};
}

function storeBackup(state, body) {
  const blob = text(body, 'blob');
  const originDevice = text(body, 'origin_device');
  if (!blob || !originDevice) return fail(400, 'invalid_input', 'blob and originDevice are required');
  state.backup = { blob, originDevice, updatedAt: nowIso() };
  return ok(state.backup);
}

function getBackup({ store, account }) {
  const { backup } = walletState(store, account);
  return backup ? ok(backup) : fail(404, 'not_found', 'backup not found');
}

function putBackup({ store, account, body }) {
  return storeBackup(walletState(store, account), body);
}

function putChallengeMaterial({ store, account, body }) {
  const refused = refusesSecrets(body);
  if (refused) return refused;
  const key = text(body, 'verifier_public_key');
  if (!key || !publicKeyOf(key)) return fail(400, 'invalid_input', 'verifierPublicKey must be a Base64 Ed25519 key');
  walletState(store, account).verifierKey = key;
  return ok({ registered: true });
}

function challengeStatus({ store, account }) {
  return ok({ registered: walletState(store, account).verifierKey !== null });
}

function openChallenge({ store, account }) {
  const state = walletState(store, account);
  if (!state.verifierKey) return fail(409, 'verifier_not_registered', 'Сначала подтвердите фразу восстановления');
  const positions = new Set();
  while (positions.size < CHALLENGE_POSITIONS) positions.add(randomInt(1, PHRASE_WORDS + 1));
  const challenge = {
    challengeId: newId('chl'),
    positions: [...positions],
    nonce: randomBytes(16).toString('base64url'),
    expiresAt: Date.now() + CHALLENGE_TTL_MS,
  };
  state.challenges.set(challenge.challengeId, challenge);
  return ok({ ...challenge, expiresAt: new Date(challenge.expiresAt).toISOString() });
}

function putVerified({ store, account, body }) {
  const state = walletState(store, account);
  const blob = text(body, 'blob') ?? '';
  const checked = checkProof(state, body, 'enable', [createHash('sha256').update(blob).digest('hex')]);
  return checked.error ?? storeBackup(state, body);
}

function deleteBackup({ store, account, body }) {
  const state = walletState(store, account);
  const checked = checkProof(state, body, 'disable');
  if (checked.error) return checked.error;
  state.backup = null;
  return ok({ deleted: true });
}

function custodialStatus({ store, account }) {
  const { deposits } = walletState(store, account);
  const used = deposits.reduce((sum, d) => sum + d.minor, 0);
  return ok({
    enabled: true,
    depositLimitUsd: usd(DEPOSIT_LIMIT_MINOR),
    depositUsedUsd: usd(used),
    depositRemainUsd: usd(Math.max(0, DEPOSIT_LIMIT_MINOR - used)),
    balances: [
      { asset: 'USDT', network: 'ton', balance: '0.00', balanceMinor: 0 },
      { asset: 'USDT', network: 'trc', balance: '0.00', balanceMinor: 0 },
    ],
  });
}

function depositIntent({ store, account, body }) {
  const values = {};
  for (const key of ['asset', 'network', 'amount', 'amount_usd']) {
    const value = text(body, key);
    if (value === undefined || value.trim() === '') return fail(400, 'invalid_input', `${key} is required`);
    values[key] = value;
  }
  const match = /^(\d+)(?:\.(\d{1,2}))?$/.exec(values.amount_usd);
  if (!match) return fail(400, 'invalid_input', 'amountUsd must be a decimal amount');
  const minor = Number(match[1]) * 100 + Number((match[2] ?? '0').padEnd(2, '0'));
  const state = walletState(store, account);
  const used = state.deposits.reduce((sum, d) => sum + d.minor, 0);
  if (used + minor > DEPOSIT_LIMIT_MINOR) return fail(422, 'deposit_limit_exceeded', 'Превышен лимит пополнения');
  const intent = {
    id: newId('dep'),
    asset: values.asset,
    network: values.network,
    amount: values.amount,
    amountUsd: values.amount_usd,
    status: 'pending',
    depositLimitUsd: usd(DEPOSIT_LIMIT_MINOR),
    createdAt: nowIso(),
  };
  state.deposits.push({ minor, intent });
  return ok(intent);
}

const ADDRESS_KEYS = [
  ['ton_address', 'tonAddress'],
  ['usdt_ton_address', 'usdtTonAddress'],
  ['usdt_trc_address', 'usdtTrcAddress'],
];

// Read from the host's camelCase or the web page's snake_case body.
function putAvailability({ store, account, body }) {
  const hasWallet = field(body, 'has_wallet');
  if (typeof hasWallet !== 'boolean') return fail(400, 'invalid_input', 'hasWallet must be a boolean');
  const availability = { hasWallet };
  for (const [snake, camel] of ADDRESS_KEYS) {
    const value = field(body, snake);
    if (value !== undefined && typeof value !== 'string') return fail(400, 'invalid_input', `${camel} must be a string`);
    availability[camel] = value ?? null;
  }
  availability.updatedAt = nowIso();
  walletState(store, account).availability = availability;
  return ok(availability);
}

function peerAvailability({ store, params }) {
  const peer = store.accounts.get(params.id);
  if (!peer) return fail(404, 'not_found', 'user not found');
  return ok(walletState(store, peer).availability ?? { hasWallet: false });
}

export const walletBackupRoutes = [
  { method: 'GET', path: '/wallet/backup', auth: true, handle: getBackup },
  { method: 'PUT', path: '/wallet/backup', auth: true, handle: putBackup },
  { method: 'PUT', path: '/wallet/backup/challenge-material', auth: true, handle: putChallengeMaterial },
  { method: 'GET', path: '/wallet/backup/challenge-status', auth: true, handle: challengeStatus },
  { method: 'POST', path: '/wallet/backup/challenge', auth: true, handle: openChallenge },
  { method: 'PUT', path: '/wallet/backup/verified', auth: true, handle: putVerified },
  { method: 'POST', path: '/wallet/backup/delete', auth: true, handle: deleteBackup },
  { method: 'GET', path: '/wallet/custodial', auth: true, handle: custodialStatus },
  { method: 'POST', path: '/wallet/custodial/deposit-intents', auth: true, handle: depositIntent },
  { method: 'PUT', path: '/wallet/availability', auth: true, handle: putAvailability },
  { method: 'GET', path: '/users/:id/wallet-availability', auth: true, handle: peerAvailability },
];

// Every open challenge of every account expires now.
function expireChallenges({ store }) {
  let expired = 0;
  for (const state of store.wallets?.values() ?? []) {
    for (const challenge of state.challenges.values()) {
      challenge.expiresAt = 0;
      expired += 1;
    }
  }
  return ok({ expired });
}

export const walletBackupControlRoutes = [{ method: 'POST', path: '/wallet/challenges/expire', handle: expireChallenges }];
