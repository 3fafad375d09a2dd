// The settings' face: the frame draws the update cards, the invite and install banners and the settings panel from here.
export { default as IdentityPlate } from './IdentityPlate.svelte';
export { default as UpdateBanner } from './updates/UpdateBanner.svelte';
export { default as UpdateDialog } from './updates/UpdateDialog.svelte';
export { default as UpdateReadyBanner } from './updates/UpdateReadyBanner.svelte';
export * from './guest';
export * from './invite';
export { default as DesktopSettingsNav } from './DesktopSettingsNav.svelte';
export { default as GuestConfirmSheet } from './GuestConfirmSheet.svelte';
export * from './homeFacts';
export * from './panelPages';
export { default as SheetBody } from './SheetBody.svelte';
