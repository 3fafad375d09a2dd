// korvallin-cli --serve against the demo fake server with `make run`'s chain settings: a new
// wallet is created and funded, sends TON twice through the relay (deploying itself the first
// time), asks a USDT quote and the anti-fraud verdict, meets a relay that holds nothing after a
// lost submit, and a TRON token call that failed.
// usage: node cli_wallet_send.mjs path/to/korvallin-cli
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startDevServer } from '../../../tools/devserver/testing/start.js';
import { scratchUserFolders } from '../../user_folders.mjs';

const PEER = 'EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPrHF';
const server = await startDevServer({ demo: true });
const dir = mkdtempSync(path.join(tmpdir(), 'korvallin-cli-wallet-'));
const url = server.url;
const cli = spawn(process.argv[2], ['--data-dir', path.join(dir, 'data'), '--serve'], {
  env: {
    ...process.env,
    KORVALLIN_SERVER_URL: url,
    ...scratchUserFolders(dir),
    KORVALLIN_TON_API_V2: `${url}/chains/ton/v2`,
    KORVALLIN_TON_API_V3: `${url}/chains/ton/v3`,
    KORVALLIN_TON_API_KEY: 'demo-ton-key',
    KORVALLIN_TONAPI_BASE: `${url}/chains/tonapi`,
    KORVALLIN_TONAPI_KEY: 'demo-tonapi-key',
    KORVALLIN_TRON_API: `${url}/chains/tron`,
    KORVALLIN_TRON_API_KEY: 'demo-tron-key',
  },
  stdio: ['pipe', 'pipe', 'ignore'],
});
const answers = new Map();
readline.createInterface({ input: cli.stdout }).on('line', (line) => {
  const message = JSON.parse(line);
  if ('id' in message) answers.get(message.id)?.(message);
});
let nextId = 1;
function answer(name, args = {}) {
  const id = nextId++;
  const reply = new Promise((resolve) => answers.set(id, resolve));
  cli.stdin.write(`${JSON.stringify({ id, name, args })}\n`);
  return reply;
}
async function call(name, args = {}) {
  const reply = await answer(name, args);
  assert.ok(reply.ok, `${name}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

try {
  await call('login', { username: 'demo', password: 'demo12345' });
  assert.equal(await call('wallet_create', { mode: 'standard' }), null);
  const address = await call('wallet_get_address', { network: 'ton', coin: 'ton' });
  await server.control('chains/seed', { ton: { [address]: { balance: '2000000000' } } });
  const first = await call('wallet_send', { network: 'ton', coin: 'ton', toAddress: PEER, amount: '0.5', memo: 'cli' });
  const second = await call('wallet_send', { network: 'ton', coin: 'ton', toAddress: PEER, amount: '0.25' });
  const chains = await server.control('chains', undefined, 'GET');
  assert.deepEqual(chains.ton_sent.map((m) => [m.hash, m.seqno, m.deployed]), [[first.txHash, 0, false], [second.txHash, 1, true]]);
  assert.equal((await call('wallet_get_balance')).tonNative, '1.24');
  assert.deepEqual(await call('wallet_ton_usdt_send_quote', { amount: '10' }),
    { feeUsdt: '0.300000', totalDebitUsdt: '10.300000', amountUsdt: '10', gasless: false, feeMode: 'sponsored' });
  assert.deepEqual(await call('wallet_antifraud_status'), { suspicious: false, distinctAccounts: 1, status: 'clean' });

  // A submit lost before the relay acted, then a resend the relay does not know: that refusal is
  // the answer, nothing is broadcast.
  const notFound = { error: { code: 'not_found', message: 'no such relay transfer' } };
  await server.control('fail', { path: '/wallet/relay/*', method: 'POST', skip: 1, status: 502 });
  await server.control('fail', { path: '/wallet/relay/*', method: 'POST', status: 404, body: notFound });
  const refused = await answer('wallet_send', { network: 'ton', coin: 'ton', toAddress: PEER, amount: '0.1' });
  assert.equal(refused.ok, false);
  assert.equal(refused.error.status, 404);
  assert.equal((await server.control('chains', undefined, 'GET')).ton_sent.length, 2);

  // A token balance call the node marks failed only in its transaction is no zero.
  await server.control('fail', {
    path: '/chains/tron/wallet/triggerconstantcontract', persist: true, status: 200,
    body: { result: { result: true }, constant_result: ['0'.repeat(64)], transaction: { ret: [{ ret: 'FAILED' }] } },
  });
  const snapshot = await call('wallet_get_balance');
  assert.equal(snapshot.trc, null);
  assert.match(snapshot.warning, /USDT TRC/);
  console.log('wallet send flow ok');
} finally {
  cli.stdin.end();
  await new Promise((resolve) => cli.on('exit', resolve));
  await server.stop();
  rmSync(dir, { recursive: true, force: true });
}
