import { mount } from 'svelte';
import App from './App.svelte';
import './app.css';
import { installGlobalErrorHooks } from './core/devLog';
import { applyCachedAppearance } from './core/settings';

applyCachedAppearance();
installGlobalErrorHooks();

const target = document.getElementById('app');
if (!target) throw new Error('missing #app element');

export default mount(App, { target });
