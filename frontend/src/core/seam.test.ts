import { describe, expect, it } from 'vitest';

// Uses, not mentions: log texts may name the socket.
const FORBIDDEN = [
  /__KORVALLIN_IPC__/,
  /\bfetch\s*\(/,
  /\b(globalThis|window|self)\.fetch\b/,
  /\bnew\s+WebSocket\b/,
  /\b(globalThis|window|self)\.WebSocket\b/,
];

const SOURCES = import.meta.glob(['../**/*.ts', '../**/*.svelte', '!../**/*.test.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

describe('transport seam', () => {
  it('reads the whole source tree', () => {
    expect(Object.keys(SOURCES)).toContain('./api/api.ts');
    expect(Object.keys(SOURCES)).toContain('../App.svelte');
  });

  it('keeps the host bridge, fetch and WebSocket inside core/transport', () => {
    const offenders = Object.entries(SOURCES)
      .filter(([path]) => !path.startsWith('./transport/'))
      .flatMap(([path, text]) => FORBIDDEN.filter((re) => re.test(text)).map((re) => `${path}: ${re}`));
    expect(offenders).toEqual([]);
  });
});
