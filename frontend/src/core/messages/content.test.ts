import { describe, expect, it, vi } from 'vitest';
import {
  buildAttachmentText,
  buildStickerText,
  buildVideoNoteText,
  buttonChatUsername,
  parseAttachments,
  parseBotKeyboardSuffix,
  parseCallRecord,
  parseCryptoPayment,
  parseMessageContent,
  parseStickerMessage,
  safeButtonUrl,
  stripBotKeyboard,
  textWithoutKeyboard,
} from './content';
import { blobToByteArray, withTimeout } from '../calls/recording';
import { newSticker, readStickerPacks, writeStickerPacks } from './stickers';

const attach = (record: unknown) => `[[attach]]${JSON.stringify(record)}`;
const img = { kind: 'image', url: 'https://x.test/uploads/a.png', name: 'a.png', size: 3, mime: 'image/png' };
const kb = (json: string) => `Выберите\u200B[[fm:${json}]]`;

describe('parseMessageContent', () => {
  const cases: Array<[string, string, Partial<ReturnType<typeof parseMessageContent>>]> = [
    ['plain text', 'привет', { type: 'text', caption: 'привет' }],
    ['attachment', attach({ v: 1, items: [img], caption: ' подпись ' }), { type: 'photo', caption: 'подпись', name: 'a.png' }],
    ['album: the first item decides', attach({ v: 1, items: [img, { ...img, kind: 'video' }] }), { type: 'photo' }],
    ['attachment v2 is a damaged marker text', attach({ v: 2, items: [img] }), { type: 'text', caption: '' }],
    ['attachment without items', attach({ v: 1, items: [] }), { type: 'text', caption: '' }],
    ['attachment with broken JSON', '[[attach]]{oops', { type: 'text', caption: '' }],
    ['marker later in the text keeps the text', 'hi [[attach]]{', { type: 'text', caption: 'hi [[attach]]{' }],
    [
      'media link with encoded name',
      'смотри https://x.test/uploads/my%20cat.jpg',
      { type: 'photo', name: 'my cat.jpg', caption: 'смотри' },
    ],
    ['bare path to a pdf stays text', '/uploads/doc.pdf', { type: 'text', caption: '/uploads/doc.pdf' }],
    [
      'a file name keeps only what can be seen, so an override cannot hide its extension',
      attach({ v: 1, items: [{ kind: 'document', url: '/uploads/d.bin', name: '\u200Bсчёт\u202Efdp.exe\u2069', size: 1, mime: '' }] }),
      { type: 'document', name: 'счётfdp.exe' },
    ],
    [
      'older video circle marker',
      '[[vcircle]]{"url":"/uploads/c.webm","durationSec":3.5,"camera":"front","mime":"video/webm"}',
      { type: 'video_note', durationSec: 3.5 },
    ],
    [
      'video circle with another camera',
      '[[vcircle]]{"url":"/uploads/c.webm","durationSec":3.5,"camera":"side"}',
      { type: 'text', caption: '' },
    ],
    [
      'crypto payment after white space',
      '  [[crypto_payment]]{"v":1,"coin":"ton","network":"ton","tx_hash":"h","status":"completed","amount":1.5}',
      { type: 'crypto_payment', caption: '' },
    ],
    [
      'crypto payment with an unknown status',
      '[[crypto_payment]]{"v":1,"coin":"ton","network":"ton","tx_hash":"h","status":"lost"}',
      { type: 'text' },
    ],
    ['call record parses as text', '[[call]]{"v":1}', { type: 'text' }],
  ];
  it.each(cases)('%s', (_name, text, want) => {
    expect(parseMessageContent(text)).toMatchObject(want);
  });

  it('round-trips the texts this client writes', () => {
    const text = buildAttachmentText({ v: 1, items: [img as never], caption: 'c' });
    expect(text).toBe(`[[attach]]{"v":1,"items":[${JSON.stringify(img)}],"caption":"c"}`);
    expect(parseAttachments(text)?.items[0].url).toBe(img.url);
    const note = buildVideoNoteText({ url: '/uploads/n.webm', durationSec: 1.2, camera: 'back', mime: 'video/webm' });
    expect(note).toBe('[[video_note]]{"type":"video_note","url":"/uploads/n.webm","durationSec":1.2,"camera":"back","mime":"video/webm"}');
    expect(parseMessageContent(note).type).toBe('video_note');
  });
});

describe('stickers', () => {
  it('gives a message without a pack a one-sticker pack titled "Стикерпак"', () => {
    const parsed = parseStickerMessage('[[sticker]]{"v":1,"sticker":{"id":"s1","url":"/u/s.webp"}}');
    expect(parsed?.pack).toMatchObject({ id: 'pack_s1', title: 'Стикерпак', stickers: [{ id: 's1', name: 'sticker' }] });
    expect(parseStickerMessage('[[sticker]]{"v":1,"sticker":{"url":" "}}')).toBeNull();
  });

  it('builds a sticker text that parses back, and keeps packs in settings', () => {
    const sticker = newSticker({ url: '/u/a.webp' });
    const text = buildStickerText(sticker, { id: 'p', title: ' Мои ', stickers: [sticker], created_at: 'x', updated_at: 'x' });
    expect(parseMessageContent(text)).toMatchObject({ type: 'sticker', stickerPack: { id: 'p', title: 'Мои' } });
    const extra = writeStickerPacks({ keep: 1 }, [{ id: 'p', title: '', stickers: [], created_at: '', updated_at: '' }]);
    expect(extra.keep).toBe(1);
    expect(readStickerPacks(extra)).toEqual([]);
  });
});

describe('payment and call records', () => {
  it('reads a payment leniently', () => {
    const text = '[[crypto_payment]]{"v":1,"coin":"usdt","network":"trc","tx_hash":" h ","status":"pending","amount":2,"from_username":"@@a"}';
    expect(parseCryptoPayment(text)).toMatchObject({ amount: '2', tx_hash: 'h', from_username: 'a', to_username: '' });
  });

  it('reads a call record and clamps its duration', () => {
    const base = { v: 1, call_id: 'c', caller_id: 'a', callee_id: 'b', kind: 'video', status: 'ended' };
    expect(parseCallRecord(`[[call]]${JSON.stringify({ ...base, duration_ms: -5 })}`)?.duration_ms).toBe(0);
    expect(parseCallRecord(`[[call]]${JSON.stringify({ ...base, call_id: '' })}`)).toBeNull();
  });
});

describe('bot keyboards', () => {
  it.each([
    ['valid suffix', kb('{"inline_keyboard":[[{"text":"A"}]]}'), 'Выберите', 1],
    ['broken JSON: body without suffix, no buttons', kb('{"inline_keyboard":'), 'Выберите', 0],
    ['no keyboard at all', 'просто текст', 'просто текст', 0],
    ['suffix followed by more text', 'Тело\u200B[[fm:{"inline_keyboard":[]}]] хвост', 'Тело', 0],
  ])('%s', (_n, text, body, rows) => {
    const parsed = parseBotKeyboardSuffix(text);
    expect(parsed.body).toBe(body);
    expect(parsed.rows).toHaveLength(rows);
    expect(stripBotKeyboard(text)).toBe(body);
  });

  it('strips the keyboard from plain texts and from captions', () => {
    expect(textWithoutKeyboard(kb('{}'))).toBe('Выберите');
  });

  it.each([
    [{ text: 'a', url: 'https://example.org/x' }, 'https://example.org/x'],
    [{ text: 'a', url: 'http://example.org' }, 'http://example.org/'],
    [{ text: 'a', url: 'javascript:alert(1)' }, null],
    [{ text: 'a', url: 'data:text/html,<b>' }, null],
    [{ text: 'a', url: 'https://tarnivelkos.app/@news' }, null],
  ])('opens only http and https links: %j', (button, want) => {
    expect(safeButtonUrl(button)).toBe(want);
  });

  it('finds the chat a button names', () => {
    expect(buttonChatUsername({ text: 'a', chat_username: '@@chan' })).toBe('chan');
    expect(buttonChatUsername({ text: 'a', url: 'https://TARNIVELKOS.app/@news?x=1' })).toBe('news');
    expect(buttonChatUsername({ text: 'a', url: 'https://other.app/@news' })).toBeNull();
  });
});

describe('recorder helpers', () => {
  it('withTimeout fails with its text only when the time passes first', async () => {
    vi.useFakeTimers();
    const slow = withTimeout(new Promise(() => undefined), 1000, 'Время вышло');
    const fast = withTimeout(Promise.resolve(7), 1000, 'Время вышло');
    vi.advanceTimersByTime(1000);
    await expect(slow).rejects.toThrow('Время вышло');
    await expect(fast).resolves.toBe(7);
    expect(vi.getTimerCount()).toBe(0);
    vi.useRealTimers();
  });

  it('blobToByteArray gives the bytes upload_file takes', async () => {
    expect(await blobToByteArray(new Blob([new Uint8Array([0, 255, 7])]))).toEqual([0, 255, 7]);
  });
});
