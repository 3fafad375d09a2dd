// Starts the fake server as a child process for Node, Vitest and Playwright
// tests: resolves once the base URL (the first stdout line) is known.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SERVER = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../server.js');

function argsFrom(opts) {
  const args = ['--port', String(opts.port ?? 0)];
  if (opts.demo) args.push('--demo');
  if (opts.large) args.push('--large');
  if (opts.appDir) args.push('--app-dir', opts.appDir);
  if (opts.stateFile) args.push('--state-file', opts.stateFile);
  if (opts.accessTtl !== undefined) args.push('--access-ttl', String(opts.accessTtl));
  if (opts.wsPing !== undefined) args.push('--ws-ping', String(opts.wsPing));
  if (opts.wsPongTimeout !== undefined) args.push('--ws-pong-timeout', String(opts.wsPongTimeout));
  return args;
}

// Every line is read, or the child would block on a full pipe; lines after
// the URL (demo notes) go to onOutput.
function firstLine(child, onOutput) {
  return new Promise((resolve, reject) => {
    let url = null;
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (url === null) resolve((url = line.trim()));
      else onOutput?.(line);
    });
    child.once('exit', (code) => reject(new Error(`devserver exited with code ${code} before printing its URL`)));
    child.once('error', reject);
  });
}

// opts: { port, demo, large, appDir, stateFile, accessTtl (seconds), wsPing, wsPongTimeout (seconds), onOutput(line) }
export async function startDevServer(opts = {}) {
  // stdin stays open as long as this process lives; the server ends with it.
  const child = spawn(process.execPath, [SERVER, '--exit-with-stdin', ...argsFrom(opts)], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const url = await firstLine(child, opts.onOutput);
  const exited = new Promise((resolve) => child.once('exit', resolve));

  // GET without a body, POST with one; method overrides (e.g. 'DELETE').
  async function control(controlPath, body, method) {
    const response = await fetch(`${url}/__control/${controlPath.replace(/^\//, '')}`, {
      method: method ?? (body === undefined ? 'GET' : 'POST'),
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`control ${controlPath}: ${response.status} ${JSON.stringify(answer)}`);
    return answer;
  }

  async function stop() {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
  }

  return { url, control, stop };
}
