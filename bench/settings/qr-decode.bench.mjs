// The QR scanner's fallback decoder (the page's own module, run by Node's V8) on a 960 × 720 camera-like frame:
// a desktop sign-in code of 40 % of the frame's height on a grey, noisy background, normal and inverted.
// Aim: one decode under 60 ms, so the 180 ms scan interval never falls behind.
// Run: node bench/settings/qr-decode.bench.mjs
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import ts from 'typescript';
import qrcode from 'qrcode-generator';
import { ROOT } from '../../tests/browser/harness.js';

const require = createRequire(import.meta.url);
const WIDTH = 960;
const HEIGHT = 720;
const ROUNDS = 30;

const source = ts
  .transpileModule(readFileSync(path.join(ROOT, 'frontend/src/settings/qrLogin.ts'), 'utf8'), {
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext },
  })
  .outputText.replace("from 'jsqr'", `from '${pathToFileURL(require.resolve('jsqr')).href}'`);
const dir = mkdtempSync(path.join(tmpdir(), 'qr-bench-'));
writeFileSync(path.join(dir, 'qrLogin.mjs'), source);
const { decodeQrPixels } = await import(pathToFileURL(path.join(dir, 'qrLogin.mjs')).href);

const text = `https://app.tarnivelkos.example/login?token=${'0123456789abcdef'.repeat(2)}`;
const code = qrcode(0, 'M');
code.addData(text);
code.make();

/** An RGBA frame with the code drawn at `side` px, off centre, over light noise; inverted when asked. */
function frame(inverted) {
  const pixels = new Uint8ClampedArray(WIDTH * HEIGHT * 4);
  let seed = 7;
  const noise = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) % 13) - 6;
  const modules = code.getModuleCount() + 8;
  const side = Math.floor(HEIGHT * 0.4);
  const cell = side / modules;
  const left = Math.floor(WIDTH * 0.35);
  const top = Math.floor(HEIGHT * 0.3);
  for (let y = 0; y < HEIGHT; y += 1) {
    for (let x = 0; x < WIDTH; x += 1) {
      let value = 150 + noise();
      const mx = Math.floor((x - left) / cell) - 4;
      const my = Math.floor((y - top) / cell) - 4;
      if (x >= left && y >= top && x < left + side && y < top + side) {
        const dark = mx >= 0 && my >= 0 && mx < modules - 8 && my < modules - 8 && code.isDark(my, mx);
        value = (dark ? 30 : 225) + noise();
      }
      if (inverted) value = 255 - value;
      const i = (y * WIDTH + x) * 4;
      pixels[i] = pixels[i + 1] = pixels[i + 2] = value;
      pixels[i + 3] = 255;
    }
  }
  return pixels;
}

try {
  for (const inverted of [false, true]) {
    const pixels = frame(inverted);
    const read = decodeQrPixels(pixels, WIDTH, HEIGHT);
    if (read !== text) throw new Error(`the bench frame did not decode: ${read}`);
    const times = [];
    for (let i = 0; i < ROUNDS; i += 1) {
      const started = performance.now();
      decodeQrPixels(pixels, WIDTH, HEIGHT);
      times.push(performance.now() - started);
    }
    times.sort((a, b) => a - b);
    console.log(
      `QR fallback decode of a ${WIDTH} × ${HEIGHT} frame${inverted ? ', inverted code' : ''}: median ${times[ROUNDS >> 1].toFixed(1)} ms, ` +
        `slowest ${times.at(-1).toFixed(1)} ms over ${ROUNDS} decodes (aim < 60 ms)`,
    );
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
