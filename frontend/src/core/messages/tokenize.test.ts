import { describe, expect, it } from 'vitest';
import { tokenizeText, type TextToken } from './tokenize';

const t = (value: string): TextToken => ({ type: 'text', value });
const l = (value: string): TextToken => ({ type: 'link', value });
const m = (name: string): TextToken => ({ type: 'mention', value: `@${name}`, mention: name });

describe('tokenizeText', () => {
  it.each<[string, string, TextToken[]]>([
    ['full stop after a link', 'see https://a.example/x.', [t('see '), l('https://a.example/x'), t('.')]],
    ['several trailing marks', 'ok http://a.example?!', [t('ok '), l('http://a.example'), t('?!')]],
    ['link in parentheses', '(https://a.example/p)', [t('('), l('https://a.example/p'), t(')')]],
    ['scheme in any case', 'HTTPS://A.EXAMPLE', [l('HTTPS://A.EXAMPLE')]],
    ['an address is no mention', 'write to ann@mail.example or hi@alice!', [t('write to ann@mail.example or hi@alice!')]],
    ['punctuation or a line start before a mention', '(@alice),@bob\n@carol', [t('('), m('alice'), t('),'), m('bob'), t('\n'), m('carol')]],
    ['too short a mention', 'to @ab now', [t('to @ab now')]],
    ['underscore first is no mention', '@_alice', [t('@_alice')]],
    ['full stop joins a mention, comma ends it', '@bob. and @carol,', [m('bob.'), t(' and '), m('carol'), t(',')]],
    ['mention and link in text order', '@dave look https://x.example/@eve ok', [m('dave'), t(' look '), l('https://x.example/@eve'), t(' ok')]],
    ['other schemes stay text', 'javascript:alert(1) ftp://x', [t('javascript:alert(1) ftp://x')]],
    ['a hashtag stays text', '#release today', [t('#release today')]],
    ['right-to-left and zero-width text', 'שלום\u200b@alice\u200f', [t('שלום\u200b'), m('alice'), t('\u200f')]],
    ['nothing after the scheme', 'http://.', [t('http://.')]],
  ])('%s', (_name, input, expected) => {
    expect(tokenizeText(input)).toEqual(expected);
    expect(tokenizeText(input).map((x) => x.value).join('')).toBe(input);
  });

  it('gives no tokens for an empty text and one token for a long plain one', () => {
    expect(tokenizeText('')).toEqual([]);
    expect(tokenizeText(undefined)).toEqual([]);
    const long = 'а'.repeat(100_000);
    expect(tokenizeText(long)).toEqual([t(long)]);
  });
});
