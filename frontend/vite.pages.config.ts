// The test pages (frontend/testing/pages), built on the app's configuration for browser tests and
// benchmarks only: the app's own build never includes them.
import { fileURLToPath } from 'node:url';
import { mergeConfig } from 'vite';
import app from './vite.config.ts';

export default mergeConfig(app, {
  build: {
    rollupOptions: { input: { calls: fileURLToPath(new URL('./testing/pages/calls.html', import.meta.url)) } },
  },
});
