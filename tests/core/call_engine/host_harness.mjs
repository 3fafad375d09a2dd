// What the call-engine tests with real processes share: a PulseAudio daemon per host, a
// korvallin-cli --serve host that feeds its "call." events back to call_engine_handle_signal,
// coturn, and a tone meter. Everything runs inside in_netns.sh's network namespace.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { scratchUserFolders } from '../../user_folders.mjs';

export const cli = process.env.KORVALLIN_CLI;
export const NAMESPACE_ADDRESS = '10.77.0.1';
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;

// Why the tests cannot run here, or null.
export function skipReason(programs = []) {
  if (process.env.KORVALLIN_NETNS !== 'own') return 'not inside a network namespace of its own (in_netns.sh)';
  if (!cli) return 'KORVALLIN_CLI names no korvallin-cli';
  for (const program of ['pulseaudio', 'pactl', 'parec', ...programs]) {
    if (!has(program)) return `${program} is not installed (scripts/install-deps.sh)`;
  }
  return null;
}

export async function eventually(check, what, limitMs = 10000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await sleep(50);
  }
}

// A PulseAudio daemon in `dir` with a sine microphone and a null-sink speaker, both the defaults.
export async function startPulse(dir, hz) {
  const socket = path.join(dir, 'native');
  writeFileSync(path.join(dir, 'default.pa'), [
    `load-module module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    'load-module module-null-sink sink_name=speaker sink_properties=device.description=Speaker',
    `load-module module-sine-source source_name=mic frequency=${hz}`,
    'set-default-sink speaker',
    'set-default-source mic',
    '',
  ].join('\n'));
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir };
  const child = spawn('pulseaudio', ['-n', '-F', path.join(dir, 'default.pa'), '--daemonize=no', '--exit-idle-time=-1',
    '--disable-shm=yes', '--use-pid-file=no'], { env, stdio: 'ignore' });
  const server = `unix:${socket}`;
  const pactl = (...args) => spawnSync('pactl', args, { env: { ...process.env, PULSE_SERVER: server }, encoding: 'utf8' });
  await eventually(() => existsSync(socket) && pactl('info').status === 0, 'pulseaudio answers');
  return {
    server,
    child,
    // Streams clients have open: playback and record.
    streams: () => ['sink-inputs', 'source-outputs']
      .map((kind) => pactl('list', 'short', kind).stdout.trim())
      .filter(Boolean).join('\n'),
    // 600 ms of what the speaker plays, as 48 kHz mono floats.
    async record() {
      const chunks = [];
      const parec = spawn('parec', ['-d', 'speaker.monitor', '--raw', '--format=float32le', '--channels=1', '--rate=48000'],
        { env: { ...process.env, PULSE_SERVER: server }, stdio: ['ignore', 'pipe', 'ignore'] });
      parec.stdout.on('data', (d) => chunks.push(d));
      await sleep(600);
      parec.kill('SIGTERM');
      await new Promise((resolve) => parec.once('exit', resolve));
      const bytes = Buffer.concat(chunks);
      return new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
    },
  };
}

export function tonePower(samples, hz, rate = 48000) {
  const k = 2 * Math.cos((2 * Math.PI * hz) / rate);
  let s1 = 0;
  let s2 = 0;
  for (const x of samples) {
    const s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const n = Math.max(samples.length, 1);
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

// One host process: commands in, answers and events out; "call." events go back in through
// call_engine_handle_signal.
export class Host {
  constructor(name, dir, env, nameOf) {
    this.name = name;
    this.events = [];
    this.pending = new Map();
    this.nextId = 1;
    this.child = spawn(cli, ['--data-dir', path.join(dir, 'data'), '--serve'], { env, stdio: ['pipe', 'pipe', 'ignore'] });
    // A write that fails (the host gone, or stopped by the test) rejects its own call below;
    // without a listener the stream's error event would also end the whole test process.
    this.child.stdin.on('error', () => {});
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      let message;
      try {
        message = JSON.parse(line);
      } catch {
        return;
      }
      if ('id' in message) {
        this.pending.get(message.id)?.(message);
        this.pending.delete(message.id);
        return;
      }
      this.events.push(message);
      const type = message.payload?.type;
      if (message.event === 'ws_event' && typeof type === 'string' && type.startsWith('call.')) {
        const payload = message.payload.payload;
        this.call('call_engine_handle_signal', { eventType: type, payload, peerUsername: nameOf(payload?.from_user_id) }).catch(() => {});
      }
    });
    this.exited = new Promise((resolve) => this.child.once('exit', resolve));
  }
  // A host that stops answering fails the test instead of holding it until its time limit.
  call(name, args = {}, limitMs = 30000) {
    const id = this.nextId++;
    // A late realtime event can still ask for a call after the test has stopped this host.
    if (this.child.stdin.writableEnded) return Promise.reject(new Error(`${this.name} is stopped: ${name} not sent`));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${this.name} did not answer ${name} within ${limitMs} ms`));
      }, limitMs).unref();
      this.pending.set(id, (message) => {
        clearTimeout(timer);
        resolve(message);
      });
      this.child.stdin.write(`${JSON.stringify({ id, name, args })}\n`, (err) => {
        if (!err) return;
        clearTimeout(timer);
        this.pending.delete(id);
        reject(err);
      });
    });
  }
  async ok(name, args) {
    const answer = await this.call(name, args);
    assert.ok(answer.ok, `${this.name} ${name}: ${JSON.stringify(answer.error)}`);
    return answer.value;
  }
  state() {
    const sessions = this.events.filter((e) => e.event === 'call_session');
    const last = sessions.at(-1)?.payload;
    return last ? last.state : 'none';
  }
  async stop() {
    this.child.stdin.end();
    await Promise.race([this.exited, sleep(3000)]);
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}

// coturn on the namespace's address as STUN and TURN with shared-secret credentials.
export async function startCoturn(secret) {
  const coturn = spawn('turnserver', ['-n', `--listening-ip=${NAMESPACE_ADDRESS}`, '--listening-port=3478',
    `--relay-ip=${NAMESPACE_ADDRESS}`, '--use-auth-secret', `--static-auth-secret=${secret}`, '--realm=korvallin',
    '--no-tls', '--no-dtls', '--no-cli', '--min-port=49152', '--max-port=49400'], { stdio: 'ignore' });
  await sleep(500);
  return coturn;
}

// A host process signed in as `name` on its own PulseAudio daemon whose microphone plays `hz`;
// `env` adds to its environment (DISPLAY for a screen to share).
export async function startHost({ name, hz, work, serverUrl, nameOf, started, env: extra = {} }) {
  const dir = mkdtempSync(path.join(work, `${name}-`));
  const pulse = await startPulse(dir, hz);
  started.push(pulse.child);
  const env = {
    ...process.env,
    ...extra,
    PULSE_SERVER: pulse.server,
    KORVALLIN_SERVER_URL: serverUrl,
    ...scratchUserFolders(dir),
  };
  const host = new Host(name, dir, env, nameOf);
  started.push(host);
  await host.ok('login', { username: name, password: `${name}-secret` });
  await eventually(() => host.events.some((e) => e.event === 'ws_status' && e.payload === 'connected'), `${name} realtime link`);
  return { pulse, host };
}

// An idle Xvfb now and then leaves a new client's connection unanswered until another client
// connects, which would hold a share's capture thread for good: a short-lived client every
// 250 ms keeps it attending while `xvfb` (the process) runs.
export function keepXvfbAttending({ display, xvfb }) {
  const attend = setInterval(() => spawn('xprop', ['-display', display, '-root', '-len', '0'], { stdio: 'ignore' }), 250);
  xvfb.once('exit', () => clearInterval(attend));
}

// The names of a process's threads, from /proc.
export function threadNames(pid) {
  const tasks = `/proc/${pid}/task`;
  return readdirSync(tasks).map((task) => {
    try {
      return readFileSync(`${tasks}/${task}/comm`, 'utf8').trim();
    } catch {
      return '';  // the thread ended while listed
    }
  });
}

// Stops what a test started, newest first.
export async function stopAll(started) {
  for (const child of started.reverse()) {
    if (child instanceof Host) await child.stop();
    else child.kill('SIGTERM');
  }
}
