import { describe, expect, it } from 'vitest';
import { safeFileName, savedExtension, savedFileName } from './savedFiles';

const bytes = (text: string) => new TextEncoder().encode(text).length;

describe('the name a saved file gets', () => {
  it.each([
    ['photo', 'image/png', '', 'png'],
    ['photo', 'image/webp', '', 'jpg'],
    ['voice', 'audio/ogg', '', 'ogg'],
    ['audio', 'audio/mpeg', '', 'mp3'],
    ['video', 'video/quicktime', '', 'mov'],
    ['video_note', 'video/webm', '', 'webm'],
    ['file', 'application/pdf', 'report.final.PDF', 'pdf'],
    ['file', 'application/pdf', '/uploads/abc', 'pdf'],
    ['file', 'application/octet-stream', '', 'mp4'],
  ] as const)('%s of type %s named "%s" gets .%s', (kind, mime, name, ext) => expect(savedExtension(kind, mime, name)).toBe(ext));

  it('a document keeps the sender’s name; media and nameless documents get kind and time', () => {
    expect(savedFileName({ kind: 'file', name: 'Отчёт за май.pdf', url: '/uploads/a1.pdf' }, 'application/pdf', 7)).toBe('Отчёт за май.pdf');
    expect(savedFileName({ kind: 'file', name: 'счёт', url: '/uploads/a1.pdf' }, '', 7)).toBe('счёт.pdf');
    expect(savedFileName({ kind: 'file', name: 'README', url: '/uploads/a1' }, 'application/octet-stream', 7)).toBe('README');
    expect(savedFileName({ kind: 'file', name: '\u202E\u200B', url: '/uploads/a1.zip' }, '', 7)).toBe('file-7.zip');
    expect(savedFileName({ kind: 'photo', name: 'IMG_1.png', url: '/uploads/p.png' }, 'image/png', 7)).toBe('photo-7.png');
  });

  it.each([
    ['an override shows the real extension', 'счёт\u202Efdp.exe', 'счётfdp.exe'],
    ['every direction control and zero-width character goes', '\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069h\u200E\u200F\u200B\u200C\u200D\u2060\uFEFF.txt', 'abcdefgh.txt'],
    ['path separators stay inside the name', '../../etc/passwd', '_.._etc_passwd'],
    ['Windows separators and refused characters', 'C:\\Users\\a<b>|c?.doc', 'C__Users_a_b__c_.doc'],
    ['no hidden file and no blank ends', '  .bashrc . ', 'bashrc'],
    ['control characters become single spaces', 'a\tb\n\nc.txt', 'a b c.txt'],
    ['reserved device names are kept apart', 'CON.txt', '_CON.txt'],
    ['reserved names in any case, before any extension', 'lpt1.tar.gz', '_lpt1.tar.gz'],
    ['a name like a reserved one is left alone', 'console.log', 'console.log'],
    ['nothing visible is left', '\u202E \u200B', ''],
  ])('%s', (_what, name, want) => expect(safeFileName(name)).toBe(want));

  it('bounds long names at a whole character and keeps the extension', () => {
    const cyrillic = safeFileName(`${'я'.repeat(300)}.pdf`);
    expect(bytes(cyrillic)).toBeLessThanOrEqual(150);
    expect(cyrillic).toMatch(/^я+\.pdf$/);
    const emoji = safeFileName(`${'😀'.repeat(100)}.docx`);
    expect(bytes(emoji)).toBeLessThanOrEqual(150);
    expect(emoji).toMatch(/^(😀)+\.docx$/u);
  });
});
