// Shared media pieces: the viewer, the media library, tiles, stickers, loading rules and the floating video note.
export { default as CropOverlay } from './CropOverlay.svelte';
export { default as FloatingVideoNote } from './FloatingVideoNote.svelte';
export { default as MediaLibrary } from './MediaLibrary.svelte';
export { default as MediaTile } from './MediaTile.svelte';
export { default as StickerView } from './StickerView.svelte';
export * from './floatingVideoNote';
export * from './mediaLibrary';
export * from './mediaLoad';
export * from './mediaViewerTarget';
export * from './photoEdit';
