// The one set of checks for values from outside: server answers, host answers, stored JSON, event payloads.

export type Rec = Readonly<Record<string, unknown>>;

/** A plain JSON object: not null, not an array. */
export const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The value when it is text, else the fallback. */
export const textOr = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);

/** The value when it is non-empty text, else undefined. */
export const nonEmptyText = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

/** The trimmed value when it has more than blanks, else undefined. */
export const trimmedText = (v: unknown): string | undefined => (typeof v === 'string' && v.trim() !== '' ? v.trim() : undefined);
