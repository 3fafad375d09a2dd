// Every chunk the page loads later comes through here (the build rewrites the chunks' dynamic imports to call it).
// Chromium keeps a module that failed to parse under its address until the page reloads, so a chunk that arrived
// damaged is asked for again at a fresh address; once one loads, later imports keep that address and its module.

declare global {
  var __kvImport: (specifier: string, base: string) => Promise<unknown>;
}

const failures = new Map<string, number>();

/** The address a chunk is imported from: its own, or a fresh one after each failure. */
export function chunkAddress(specifier: string, base: string): string {
  const url = new URL(specifier, base);
  const failed = failures.get(url.href) ?? 0;
  if (failed > 0) url.searchParams.set('retry', String(failed));
  return url.href;
}

export function freshImport(specifier: string, base: string): Promise<unknown> {
  const key = new URL(specifier, base).href;
  return import(/* @vite-ignore */ chunkAddress(specifier, base)).catch((error: unknown) => {
    failures.set(key, (failures.get(key) ?? 0) + 1);
    throw error;
  });
}

globalThis.__kvImport = freshImport;
