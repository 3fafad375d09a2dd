// The built chunks import each other through the page's `__kvImport` (`shell/freshImport.ts`), so a chunk that
// failed to load can be asked for again at a fresh address. Vite's preload wrapper around each import stays.
import type { Plugin } from 'vite';

// `import("./Name-hash.js")` as the bundler writes it (any quote), not a method named `import`.
const CHUNK_IMPORT = /(?<![\w$.])import\((["'`])(\.\/[\w.-]+\.js)\1\)/g;

export function rewriteChunkImports(code: string): string {
  return code.replace(CHUNK_IMPORT, (_all, quote: string, specifier: string) => `__kvImport(${quote}${specifier}${quote},import.meta.url)`);
}

export function freshImportsPlugin(): Plugin {
  return {
    name: 'korvallin-fresh-imports',
    apply: 'build',
    enforce: 'post',
    // After Vite has filled in each import's preload list, which it finds by the plain `import(`.
    generateBundle: {
      order: 'post',
      handler(_options, bundle) {
        for (const file of Object.values(bundle)) {
          if (file.type === 'chunk') file.code = rewriteChunkImports(file.code);
        }
      },
    },
  };
}
