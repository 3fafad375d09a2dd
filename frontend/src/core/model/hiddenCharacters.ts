// Characters that change how text is drawn without being seen, so a text can pass for another one.

// Embeddings, overrides and isolates: an override turns the rest of a text around ("…\u202Efdp.exe" shows as "…exe.pdf").
const DIRECTION_CONTROLS = /[\u202A-\u202E\u2066-\u2069]/g;
// Format characters (zero-width ones, direction marks, the byte-order mark) and the blank fillers.
const INVISIBLE = /[\p{Cf}\u115F\u1160\u180E\u3164\uFFA0]/gu;

/** The text as written, drawn in its own characters' order: no override can turn any of it around. */
export const withoutDirectionControls = (text: string): string => text.replace(DIRECTION_CONTROLS, '');

/** A file name as it is drawn and saved: only visible characters, single spaces, no blank ends. */
export const visibleFileName = (name: string): string =>
  name.replace(INVISIBLE, '').replace(/[\p{Cc}\s]+/gu, ' ').trim();
