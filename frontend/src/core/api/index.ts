// The api domain's public face: screens and the shell import it from here.
export * from './api';
export * from './commands';
export * from './invokeCommand';
export { MAX_UPLOAD_BYTES } from './uploadFile';
