// The secret domain's public face: screens and the shell import it from here.
export * from './secretChat';
export * from './secretKeyStore';
