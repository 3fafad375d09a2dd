// The incoming-call ringtone: a soft three-note chime of our own, synthesised and encoded to MP3
// with Debian's lame when the front end is built, so no recorded sound ships with the sources.
import { execFileSync } from 'node:child_process';
import type { Plugin } from 'vite';

const RATE = 22_050;
const NOTES_HZ = [659.25, 783.99, 1046.5];
const NOTE_S = 0.28;
const PHRASE_GAP_S = 0.35;
const LOOP_S = 3;

/** One loop of the ring as signed 16-bit little-endian mono samples. */
export function ringtonePcm(): Buffer {
  const total = Math.round(LOOP_S * RATE);
  const samples = new Float64Array(total);
  const phraseS = NOTES_HZ.length * NOTE_S;
  for (const phraseStart of [0, phraseS + PHRASE_GAP_S]) {
    NOTES_HZ.forEach((hz, i) => {
      const start = Math.round((phraseStart + i * NOTE_S) * RATE);
      const length = Math.round(NOTE_S * 2.2 * RATE);
      for (let n = 0; n < length && start + n < total; n += 1) {
        const t = n / RATE;
        const envelope = Math.min(1, t / 0.008) * Math.exp(-t * 5.5);
        samples[start + n] += envelope * (Math.sin(2 * Math.PI * hz * t) + 0.25 * Math.sin(4 * Math.PI * hz * t));
      }
    });
  }
  const pcm = Buffer.alloc(total * 2);
  for (let n = 0; n < total; n += 1) pcm.writeInt16LE(Math.round(Math.max(-1, Math.min(1, samples[n] * 0.45)) * 32767), n * 2);
  return pcm;
}

export function encodeRingtone(): Buffer {
  const args = ['--quiet', '-r', '-s', String(RATE / 1000), '--bitwidth', '16', '--signed', '--little-endian', '-m', 'm', '-b', '64', '-', '-'];
  return execFileSync('lame', args, { input: ringtonePcm(), maxBuffer: 16 * 1024 * 1024, stdio: ['pipe', 'pipe', 'ignore'] });
}

export const RINGTONE_PATH = 'audio/incoming-call.mp3';

/** Adds the ringtone to the build and serves it from the development server. */
export function ringtonePlugin(): Plugin {
  let encoded: Buffer | null = null;
  const mp3 = () => (encoded ??= encodeRingtone());
  return {
    name: 'korvallin-ringtone',
    configureServer(server) {
      server.middlewares.use(`/${RINGTONE_PATH}`, (_req, res) => {
        res.setHeader('Content-Type', 'audio/mpeg');
        res.end(mp3());
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: RINGTONE_PATH, source: mp3() });
    },
  };
}
