import { describe, expect, it } from 'vitest';
import { withoutFileParameters } from './mailLink';

describe('withoutFileParameters', () => {
  it.each([
    ['mailto:a@b.c?subject=Hi&attach=/home/u/.ssh/id_rsa', 'mailto:a@b.c?subject=Hi'],
    ['MAILTO:a@b.c?Attachment=%2Fetc%2Fpasswd&body=x', 'MAILTO:a@b.c?body=x'],
    ['mailto:a@b.c?%61ttach=/etc/passwd', 'mailto:a@b.c'],
    ['mailto:a@b.c?attach=x&attachment=y', 'mailto:a@b.c'],
    ['mailto:a@b.c?subject=%E0%A4%A&attach%ZZ=x', 'mailto:a@b.c?subject=%E0%A4%A'],
    ['mailto:a@b.c?subject=attach=x', 'mailto:a@b.c?subject=attach=x'],
    ['mailto:a@b.c', 'mailto:a@b.c'],
    ['https://x.test/?attach=1', 'https://x.test/?attach=1'],
  ])('%s becomes %s', (url, expected) => {
    expect(withoutFileParameters(url)).toBe(expected);
  });
});
