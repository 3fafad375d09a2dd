// Loads the front end's TypeScript core modules into Node through Vite, for the benchmarks.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../frontend');

/** Loads front-end modules by their path under frontend/ (e.g. "/src/conversation/secretChat.ts"). */
export async function loadFrontend(paths) {
  const server = await createServer({
    root: ROOT,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false },
    define: { __APP_VERSION__: JSON.stringify('bench') },
  });
  const modules = {};
  for (const p of paths) modules[p] = await server.ssrLoadModule(p);
  return { modules, close: () => server.close() };
}

export async function loadCore(names) {
  const { modules, close } = await loadFrontend(names.map((name) => `/src/core/${name}.ts`));
  return { modules: Object.fromEntries(names.map((name) => [name, modules[`/src/core/${name}.ts`]])), close };
}

/** Runs fn `rounds` times after one warm-up and prints the median and the spread in milliseconds. */
export async function measure(label, rounds, setup, fn) {
  const times = [];
  for (let i = 0; i <= rounds; i += 1) {
    const input = await setup();
    const started = performance.now();
    await fn(input);
    if (i > 0) times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`${label}: median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (${rounds} rounds)`);
  return median;
}
