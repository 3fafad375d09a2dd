// Parts drawn later: the lazy view that loads a chunk on first draw, the render boundary around it, and the
// desktop call dock, whose code comes with the calls front end.
export { default as CallDock } from './CallDock.svelte';
export { default as Guarded } from './Guarded.svelte';
export { default as LazyView } from './LazyView.svelte';
