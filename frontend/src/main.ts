import './firstRequests';
// Before anything can load a chunk: the bundle's chunk imports call it.
import './shell/freshImport';
import { mount } from 'svelte';
import App from './App.svelte';
import './app.css';
// Every core domain registers its realtime handlers and sign-out resets before the session starts.
import './core/domains';
import './screens';
import { appKind } from './core/platform';
import { applyCachedAppearance } from './core/settings';
import { createTypingSweep } from './core/messages';
import { installLazyCalls } from './lazyParts';

applyCachedAppearance();
// The calls front end answers the core's call seam for the life of the page, its code loaded when first needed.
installLazyCalls();
// Typing notices expire by themselves; the sweep lives as long as the page.
createTypingSweep().start();

// Web mode only: the host serves no service worker, and a page opened from a file cannot have one.
if ('serviceWorker' in navigator && appKind() === 'web' && location.protocol !== 'file:') {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch(() => undefined);
  });
}

const target = document.getElementById('app');
if (!target) throw new Error('missing #app element');

export default mount(App, { target });
