// The call engine's error and the one text form of any thrown value in call logs.

export interface CallError extends Error {
  readonly source: string;
  readonly cause?: unknown;
}

export function makeCallError(source: string, message: string, cause?: unknown): CallError {
  const error = new Error(message) as Error & { source: string; cause?: unknown };
  error.name = 'CallError';
  error.source = source;
  if (cause !== undefined) error.cause = cause;
  if (cause instanceof Error && cause.stack) {
    error.stack = [`CallError: ${message}`, `  at source: ${source}`, '', 'Caused by:', cause.stack].join('\n');
  }
  return error;
}

export function errorToText(value: unknown): string {
  if (value instanceof Error) return [value.name, value.message, value.stack].filter((part) => part).join('\n');
  if (typeof value === 'object' && value !== null) {
    try {
      const json = JSON.stringify(value);
      if (json && json !== '{}') return json;
    } catch {
      // falls through to the plain text form
    }
  }
  return String(value);
}
