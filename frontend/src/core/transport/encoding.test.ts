import { describe, expect, it } from 'vitest';
import { formEncode, pathOf, toQueryString, toSnakeCaseKeys } from './encoding';

describe('form encoding', () => {
  it.each([
    ['abc-._*XYZ019', 'abc-._*XYZ019'],
    ['a b', 'a+b'],
    ['a/b?c#d&e=f', 'a%2Fb%3Fc%23d%26e%3Df'],
    ['~!', '%7E%21'],
    ['привет', '%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82'],
    ['+%', '%2B%25'],
  ])('%s -> %s', (raw, encoded) => {
    expect(formEncode(raw)).toBe(encoded);
  });

  it('keeps every value inside its own path segment', () => {
    expect(pathOf('chats', '../users/me', undefined)).toBe('/chats/..%2Fusers%2Fme/undefined');
    expect(pathOf('chats', '%2e', '...')).toBe('/chats/%252e/...');
  });

  it.each(['.', '..'])('refuses the dot segment %s, which the URL parser would fold away', (id) => {
    expect(() => pathOf('chats', id, 'messages')).toThrow(expect.objectContaining({ code: 'invalid_input' }));
  });

  it('builds queries without empty members', () => {
    expect(toQueryString({ before: null, limit: 50 })).toBe('?limit=50');
    expect(toQueryString({ q: '' })).toBe('');
    expect(toQueryString({ q: 'a b&c' })).toBe('?q=a+b%26c');
  });

  it('converts camelCase keys and lets the later member win', () => {
    expect(toSnakeCaseKeys({ clientDeviceId: 1, usdtTonAddress: 2, already_snake: 3 })).toEqual({
      client_device_id: 1,
      usdt_ton_address: 2,
      already_snake: 3,
    });
    expect(toSnakeCaseKeys({ firstName: 'a', first_name: 'b' })).toEqual({ first_name: 'b' });
    expect(toSnakeCaseKeys(undefined)).toEqual({});
  });
});
