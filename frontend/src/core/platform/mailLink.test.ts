import { describe, expect, it } from 'vitest';
import { withMailFieldsOnly } from './mailLink';

describe('withMailFieldsOnly', () => {
  it.each([
    ['mailto:a@b.c?subject=Hi&attach=/home/u/.ssh/id_rsa', 'mailto:a@b.c?subject=Hi'],
    ['MAILTO:a@b.c?Attachment=%2Fetc%2Fpasswd&Body=x', 'MAILTO:a@b.c?body=x'],
    ['mailto:a@b.c?%61ttach=/etc/passwd&%73ubject=x', 'mailto:a@b.c?subject=x'],
    ['mailto:a@b.c?insert=/etc/passwd&x-attach=1&to=d@e.f', 'mailto:a@b.c?to=d@e.f'],
    ['mailto:a@b.c?subject=Hi;attach=/etc/passwd', 'mailto:a@b.c?subject=Hi%3Battach%3D%2Fetc%2Fpasswd'],
    ['mailto:a@b.c;attach=/etc/passwd?cc=x@y.z', 'mailto:a@b.c%3Battach%3D%2Fetc%2Fpasswd?cc=x@y.z'],
    ['mailto:a@b.c?body=✓ 100%&bcc', 'mailto:a@b.c?body=%E2%9C%93%20100%25&bcc='],
    ['mailto:a@b.c?subject=attach=x#attach=y', 'mailto:a@b.c?subject=attach%3Dx%23attach%3Dy'],
    ['mailto:a+tag@b.c,d@e.f', 'mailto:a+tag@b.c,d@e.f'],
    ['https://x.test/?attach=1', 'https://x.test/?attach=1'],
  ])('%s becomes %s', (url, expected) => {
    expect(withMailFieldsOnly(url)).toBe(expected);
  });
});
