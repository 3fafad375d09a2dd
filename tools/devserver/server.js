#!/usr/bin/env node
// Loopback stand-in for the service's server. The first line on stdout is
// the base URL; see README.md for options and control endpoints.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { DEMO_WALLET_PHRASE } from './lib/chains/demo.js';
import { DEFAULTS, startServer } from './lib/devserver.js';
import { DEMO_ACCOUNTS, DEMO_USERNAME } from './lib/seed.js';

const here = path.dirname(fileURLToPath(import.meta.url));

const OPTIONS = {
  port: { type: 'string' },
  demo: { type: 'boolean', default: false },
  large: { type: 'boolean', default: false },
  'app-dir': { type: 'string' },
  'state-file': { type: 'string' },
  'access-ttl': { type: 'string' },
  'ws-ping': { type: 'string' },
  'ws-pong-timeout': { type: 'string' },
  'exit-with-stdin': { type: 'boolean', default: false },
};

function numberFrom(text, fallback, name) {
  if (text === undefined || text === '') return fallback;
  const value = Number(text);
  if (!Number.isFinite(value) || value < 0) {
    process.stderr.write(`devserver: ${name} must be a number >= 0\n`);
    process.exit(2);
  }
  return value;
}

const USAGE =
  'usage: node tools/devserver/server.js [--port N] [--demo] [--large] [--app-dir DIR] [--state-file FILE] [--access-ttl S] [--ws-ping S] [--ws-pong-timeout S] [--exit-with-stdin]';

function parseCommandLine() {
  try {
    return parseArgs({ options: OPTIONS }).values;
  } catch (err) {
    process.stderr.write(`devserver: ${err.message}\n${USAGE}\n`);
    return process.exit(2);
  }
}

function readOptions() {
  const values = parseCommandLine();
  const env = process.env;
  return {
    port: numberFrom(values.port, DEFAULTS.port, '--port'),
    demo: values.demo,
    large: values.large,
    // Where `make build` puts the built front end.
    appDir: values['app-dir'] ?? path.resolve(here, '../../build/app/frontend-dist'),
    stateFile: values['state-file'],
    accessTtlSeconds: numberFrom(values['access-ttl'] ?? env.DEVSERVER_ACCESS_TTL, DEFAULTS.accessTtlSeconds, '--access-ttl'),
    pingSeconds: numberFrom(values['ws-ping'] ?? env.DEVSERVER_WS_PING, DEFAULTS.pingSeconds, '--ws-ping'),
    pongTimeoutSeconds: numberFrom(values['ws-pong-timeout'] ?? env.DEVSERVER_WS_PONG_TIMEOUT, DEFAULTS.pongTimeoutSeconds, '--ws-pong-timeout'),
    exitWithStdin: values['exit-with-stdin'],
    log: (line) => process.stdout.write(`${line}\n`),
  };
}

function printDemoHelp(url) {
  // Bots have no password: they are listed by name only.
  const accounts = DEMO_ACCOUNTS.map((a) => `${a.username}${a.password ? `/${a.password}` : ' (bot)'}${a.totp_secret ? ` (TOTP secret ${a.totp_secret})` : ''}`);
  process.stdout.write(
    `demo: accounts ${accounts.join(', ')}\n` +
      `demo: web mode at ${url}/app/\n` +
      `demo: a QR sign-in is approved as "${DEMO_USERNAME}" about 3 s after the code appears;\n` +
      `demo: to sign a browser in as another account, say alice: curl -X POST -d '{"username":"alice"}' ${url}/__control/demo/qr-user\n` +
      `demo:   then open ${url}/app/ in the browser; its QR code is approved as alice\n` +
      `demo: restore the wallet from "${DEMO_WALLET_PHRASE}" to see its balances and transfers\n`,
  );
}

const options = readOptions();
const server = await startServer(options).catch((err) => {
  process.stderr.write(`devserver: cannot start: ${err.message}\n`);
  process.exit(1);
});
process.stdout.write(`${server.url}\n`);
for (const note of server.notes) options.log(note);
if (options.demo) printDemoHelp(server.url);

const shutdown = () => server.close().then(() => process.exit(0));
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, shutdown);
// A test that starts the server holds its stdin open; when that process dies, even by SIGKILL,
// stdin ends and the server goes with it instead of lingering.
if (options.exitWithStdin) {
  process.stdin.on('end', shutdown).on('error', shutdown).resume();
}
