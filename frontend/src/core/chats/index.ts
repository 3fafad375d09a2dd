// The chats domain's public face: screens and the shell import it from here.
import './realtimeHandlers';
export * from './activeChat';
export * from './archiveSettings';
export * from './archivePin';
export * from './blocks';
export * from './botKeyboards';
export * from './chatPermissions';
export * from './chats';
export * from './hiddenLists';
export * from './pinLog';
export * from './chatLink';
