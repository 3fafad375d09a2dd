// The platform domain's public face: screens and the shell import it from here.
export * from './byteSizes';
export * from './devLog';
export * from './diagnostics';
export * from './errors';
export * from './features';
export * from './mediaCache';
export * from './mediaUrl';
export * from './mediaBlob';
export * from './links';
export * from './platform';
export * from './storage';
export * from './toasts';
export * from './updates';
export * from './windowEvents';
export * from './hostEvents';
export * from './hostDirect';
export * from './externalUrl';
