// Keeps the demo's accounts, chats and sessions in a file between runs, so that a client signed in
// yesterday is still signed in. Only what a real service would keep is saved: sockets, ended calls,
// QR codes, faults and the request log start empty each time; a one-to-one call that still rings or runs
// is kept, so its answer and end after a restart still leave the chat's call record.
import fs from 'node:fs';
import path from 'node:path';
import v8 from 'node:v8';
import { unfinishedCalls } from './domain/call_records.js';

const DURABLE = [
  'epoch', 'seq', 'signingKey', 'accounts', 'userIdsByName', 'sessions', 'accessTokens', 'refreshTokens',
  'devices', 'loginHistory', 'loginAlerts', 'invites', 'chats', 'messagesBySenderLocalId', 'drafts', 'uploads',
  'pushTokens', 'reports', 'reads', 'vpn', 'chains', 'walletRelay', 'wallets',
];
const VERSION = 1;
const SAVE_EVERY_MS = 2000;

// Answers {saved: {port, state}} from the file, or {saved: null, problem} when there is none or it
// cannot be read: a damaged file starts the demo afresh rather than stopping it.
export function readStateFile(file) {
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (err) {
    return { saved: null, problem: err.code === 'ENOENT' ? null : `demo: cannot read ${file}: ${err.message}; starting afresh` };
  }
  try {
    const saved = v8.deserialize(bytes);
    if (saved?.version !== VERSION || typeof saved.state !== 'object') throw new Error('unknown format');
    return { saved: { port: Number(saved.port) || 0, state: saved.state }, problem: null };
  } catch (err) {
    return { saved: null, problem: `demo: ${file} is damaged (${err.message}); starting afresh` };
  }
}

function pickDurable(store) {
  return { ...Object.fromEntries(DURABLE.map((key) => [key, store[key]])), calls: unfinishedCalls(store.calls) };
}

// Writes through a temporary file and a rename, so a kill mid-write leaves the last good copy.
function writeState(file, port, store) {
  const bytes = v8.serialize({ version: VERSION, port, state: pickDurable(store) });
  const temp = `${file}.tmp-${process.pid}`;
  fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  fs.writeFileSync(temp, bytes, { mode: 0o600 });
  fs.renameSync(temp, file);
}

// Saves a couple of seconds after a change is marked, and once more at close.
export function keepStateFile(file, port, store, log) {
  let failed = false;
  let changed = true;
  const save = () => {
    if (!changed) return;
    changed = false;
    try {
      writeState(file, port, store);
      failed = false;
    } catch (err) {
      if (!failed) log?.(`demo: cannot save ${file}: ${err.message}`);
      failed = true;
      changed = true;
    }
  };
  const timer = setInterval(save, SAVE_EVERY_MS);
  timer.unref();
  return {
    markChanged() {
      changed = true;
    },
    close() {
      clearInterval(timer);
      save();
    },
  };
}
