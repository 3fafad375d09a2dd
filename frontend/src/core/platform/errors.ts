// How the front end reads any failure: the host's error record, the web transport's, or anything thrown.

export type ApiErrorKind =
  | 'network'
  | 'api'
  | 'unauthenticated'
  | 'cache'
  | 'serialization'
  | 'other'
  | 'http';

export interface ApiError {
  readonly message: string;
  readonly kind?: ApiErrorKind | string;
  readonly status?: number;
  readonly code?: string;
}

/** The value itself when it is an object with a `message`, else null. */
export function asApiError(value: unknown): ApiError | null {
  return typeof value === 'object' && value !== null && 'message' in value ? (value as ApiError) : null;
}

/** Builds the web transport's error record as a real Error, so stacks survive. */
export function makeApiError(kind: ApiErrorKind, status: number, message: string, code?: string): Error & ApiError {
  const error = new Error(message) as Error & { kind: string; status: number; code?: string };
  error.name = 'ApiError';
  error.kind = kind;
  error.status = status;
  if (code !== undefined) error.code = code;
  return error;
}

function textOf(value: unknown): string {
  const err = asApiError(value);
  const source = err ? err.message : value;
  if (source === null || source === undefined) return '';
  return String(source).toLowerCase();
}

function containsAny(text: string, fragments: readonly string[]): boolean {
  return fragments.some((f) => text.includes(f));
}

export function isUnauthenticatedError(value: unknown): boolean {
  const err = asApiError(value);
  if (err && (err.kind === 'unauthenticated' || err.status === 401)) return true;
  return containsAny(textOf(value), ['unauthenticated', 'not authenticated']);
}

const NETWORK_FRAGMENTS = [
  'error sending request',
  'connection refused',
  'connection reset',
  'timed out',
  'timeout',
  'network error',
  'error decoding response body',
] as const;

export function isNetworkError(value: unknown): boolean {
  if (asApiError(value)?.kind === 'network') return true;
  return containsAny(textOf(value), NETWORK_FRAGMENTS);
}

// A gateway that could not reach the service answered: nothing was done, so the request may go again.
const GATEWAY_STATUSES: ReadonlySet<number> = new Set([502, 503, 504]);

/** A failure worth a later retry of the same request: the network, or a gateway in front of the service. */
export function isTemporaryFailure(value: unknown): boolean {
  return isNetworkError(value) || GATEWAY_STATUSES.has(asApiError(value)?.status ?? 0);
}

export function isBannedError(value: unknown): boolean {
  if (asApiError(value)?.code === 'banned') return true;
  return textOf(value).includes('banned');
}

export function isNotFoundError(value: unknown): boolean {
  const err = asApiError(value);
  if (err && (err.status === 404 || err.code === 'not_found')) return true;
  return textOf(value).includes('not found');
}

export function missingCase(value: never): never {
  throw new Error(`unhandled case: ${String(value)}`);
}
