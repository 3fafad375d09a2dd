// The app with the test pages (frontend/testing/pages) beside it, for browser tests and benchmarks
// only: the app's own build never includes them.
import { fileURLToPath } from 'node:url';
import { mergeConfig } from 'vite';
import app from './vite.config.ts';

export default mergeConfig(app, {
  build: {
    rollupOptions: {
      input: {
        app: fileURLToPath(new URL('./index.html', import.meta.url)),
        calls: fileURLToPath(new URL('./testing/pages/calls.html', import.meta.url)),
      },
    },
  },
});
