// `korvallin-cli --serve` as a benchmark drives it: one host process speaking the line protocol.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';

const BUILD = process.env.KORVALLIN_BUILD_DIR ?? path.resolve('build');

// One host process speaking the line protocol; answers and events are matched by id and type.
export function startHost(url, dir) {
  const child = spawn(path.join(BUILD, 'korvallin-cli'), ['--data-dir', path.join(dir, 'data'), '--serve'], {
    env: { ...process.env, KORVALLIN_SERVER_URL: url, XDG_CONFIG_HOME: path.join(dir, 'config'),
           DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(dir, 'no-bus')}` },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const waiting = new Map();
  const eventWaiters = [];
  let nextId = 1;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const at = performance.now();
    const msg = JSON.parse(line);
    if ('event' in msg) {
      for (const w of eventWaiters.splice(0)) w(msg, at);
      return;
    }
    waiting.get(msg.id)?.({ ...msg, at });
    waiting.delete(msg.id);
  });
  return {
    call(name, args = {}) {
      const id = nextId++;
      const sent = performance.now();
      const answer = new Promise((resolve) => waiting.set(id, resolve));
      child.stdin.write(`${JSON.stringify({ id, name, args })}\n`);
      return answer.then((a) => ({ ...a, ms: a.at - sent }));
    },
    nextEvent() { return new Promise((resolve) => eventWaiters.push((msg, at) => resolve({ msg, at }))); },
    async stop() {
      child.stdin.end();
      await new Promise((r) => child.on('exit', r));
    },
  };
}

