import { describe, expect, it } from 'vitest';
import { asApiError, isBannedError, isNetworkError, isNotFoundError, isUnauthenticatedError } from './errors';

describe('error classifiers', () => {
  const cases: Array<[string, unknown, { network?: boolean; unauth?: boolean; banned?: boolean; notFound?: boolean }]> = [
    ['timed out in any case', { message: 'Request TIMED OUT' }, { network: true }],
    ['web network record', { message: 'Нет связи', kind: 'network', status: 0 }, { network: true }],
    ['kind without message is read as text', { kind: 'network' }, {}],
    ['host 401', { kind: 'api', status: 401, message: 'x' }, { unauth: true }],
    ['plain string', 'not authenticated', { unauth: true }],
    ['unauthenticated kind', { kind: 'unauthenticated', message: 'x' }, { unauth: true }],
    ['404 status', { kind: 'api', status: 404, message: 'gone' }, { notFound: true }],
    ['not found text', new Error('Chat Not Found'), { notFound: true }],
    ['not_found code', { message: 'x', code: 'not_found' }, { notFound: true }],
    ['banned code', { message: 'x', code: 'banned' }, { banned: true }],
    ['banned text', 'user is BANNED', { banned: true }],
    ['decoding failure', 'error decoding response body', { network: true }],
    ['null', null, {}],
    ['undefined', undefined, {}],
  ];

  it.each(cases)('%s', (_name, value, want) => {
    expect({
      network: isNetworkError(value),
      unauth: isUnauthenticatedError(value),
      banned: isBannedError(value),
      notFound: isNotFoundError(value),
    }).toEqual({ network: false, unauth: false, banned: false, notFound: false, ...want });
  });

  it('accepts only objects with a message as error records', () => {
    expect(asApiError({ message: 'x' })).toEqual({ message: 'x' });
    expect(asApiError({ status: 404 })).toBeNull();
    expect(asApiError('text')).toBeNull();
  });
});
