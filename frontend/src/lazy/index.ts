// Parts drawn later: the lazy view that loads a chunk on first draw, and the render boundary around it.
export { default as Guarded } from './Guarded.svelte';
export { default as LazyView } from './LazyView.svelte';
