// The calls feature's face: the call screens, the shell and the recorders import it from here.
export * from './callDiagnostics';
export * from './callErrors';
export * from './callProvider';
export * from './iceConfig';
export * from './install';
export * from './listenVolumes';
export * from './mediaPermissions';
export * from './mediaReset';
export * from './mediaState';
export * from './memories';
export * from './microphone';
export * from './permissionPrompt';
export * from './platformTexts';
export * from './preferences';
export * from './session';
export * from './signalPayloads';
export * from './speaking';
export * from './telecom';
export * from './uiLog';
export * from './videoTiles';
export * from './conference';
export * from './desktopCapture';
export * from './facade';
export { default as CallDock } from './CallDock.svelte';

// The rail's call widget comes with the calls front end, which a minimised call has already loaded.
export const loadCallRail = () => import('./CallRail.svelte');
