// The model domain's public face: screens and the shell import it from here.
export * from './guards';
export * from './hiddenCharacters';
export * from './readers';
export * from './types';
