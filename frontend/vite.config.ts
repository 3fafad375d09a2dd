import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';
import { freshImportsPlugin } from './buildTools/freshImports.ts';
import { ringtonePlugin } from './buildTools/ringtone.ts';

const root = fileURLToPath(new URL('.', import.meta.url));
const pkg = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8')) as { version: string };

export default defineConfig({
  root,
  // Relative asset URLs: the same build is served at the desktop origin root and under /app/ in web mode.
  base: './',
  // The testing plugin acts only under Vitest: components mount with Svelte's browser build and are unmounted after each test.
  plugins: [svelte(), svelteTesting(), ringtonePlugin(), freshImportsPlugin()],
  define: {
    __APP_VERSION__: JSON.stringify(pkg.version),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // Chromium, which runs the page everywhere, has module preload itself; with two pages the polyfill would be a
    // chunk of its own that the app loads at start.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The developer sign-in page is a page of its own beside the app (the desktop bundle leaves it out).
      input: {
        app: fileURLToPath(new URL('./index.html', import.meta.url)),
        devCallLogin: fileURLToPath(new URL('./dev-call-login.html', import.meta.url)),
      },
      // A component's module only declares it: one that no screen draws is left out of the chunk that
      // re-exports it, so a folder's face does not pull every component of the folder into the start.
      treeshake: { moduleSideEffects: [{ test: /\.svelte$/, sideEffects: false }] },
    },
  },
  test: {
    root,
    include: ['src/**/*.test.ts'],
    environment: 'node',
    restoreMocks: true,
    setupFiles: ['testing/setup.ts'],
    // Components mount with Svelte's browser build; the socket package stays Node's (its browser build only throws).
    alias: { ws: fileURLToPath(new URL('../node_modules/ws/wrapper.mjs', import.meta.url)) },
  },
});
