// The messages domain's public face: screens and the shell import it from here.
import './realtimeHandlers';
export * from './content';
export * from './drafts';
export * from './incomingMessage';
export * from './linkHosts';
export * from './messageMerge';
export * from './messages';
export * from './outbox';
export * from './previews';
export * from './stickers';
export * from './trustedContent';
export * from './tombstones';
export * from './typing';
export * from './tokenize';
