// The music player, now-playing and the profile's music pieces.
export { default as MusicPlayer } from './MusicPlayer.svelte';
export { default as MusicWidget } from './MusicWidget.svelte';
export { default as ProfileMusicCard } from './ProfileMusicCard.svelte';
export { default as ProfileMusicOffer } from './ProfileMusicOffer.svelte';
export { default as ProfileMusicPicker } from './ProfileMusicPicker.svelte';
export * from './musicWidgets';
export * from './nowPlaying';
export * from './profileMusic';
