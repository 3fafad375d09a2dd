// @vitest-environment jsdom
import { get } from 'svelte/store';
import { describe, expect, it, vi } from 'vitest';
import { buildAttachmentText, parseMessageContent, type AttachmentItem } from '../core/messages';
import { createMediaLoader } from '../media/mediaLoad';
import { albumLayout, extensionLabel, mediaPartsOf } from './mediaParts';
import { closeMediaViewer, mediaViewerTarget, openAlbumViewer, openMediaViewer } from '../media/mediaViewerTarget';

const item = (kind: AttachmentItem['kind'], name: string, size = 10): AttachmentItem => ({ kind, url: `https://s.test/uploads/${name}`, name, size, mime: '' });
const partsOf = (items: unknown[]) => mediaPartsOf(parseMessageContent(buildAttachmentText({ v: 1, items: items as AttachmentItem[] })));

describe('which part draws a media message', () => {
  it('an album keeps the message files below it; one photo and a file stand one above the other', () => {
    const album = partsOf([item('image', 'a.jpg'), item('image', 'b.jpg'), item('image', 'c.jpg'), item('document', 'report.pdf')]);
    expect(album.map((p) => p.part)).toEqual(['album', 'file']);
    expect(album[0].part === 'album' && album[0].items.length).toBe(3);
    expect(partsOf([item('image', 'a.jpg'), item('document', 'report.pdf')]).map((p) => p.part)).toEqual(['photo', 'file']);
  });

  it('survives malformed payloads: missing fields, negative sizes, unknown kinds, no items', () => {
    const parts = partsOf([{ url: '' }, { kind: 'image' }, { kind: 'hologram', url: '/uploads/x.bin', name: 'x.bin', size: -5 }, { url: '/uploads/y', size: 'big' }]);
    expect(parts).toMatchObject([{ part: 'file', name: 'x.bin', size: 0 }, { part: 'file', name: 'Файл', size: 0 }]);
    expect(mediaPartsOf(parseMessageContent('[[attach]]{"v":1,"items":[]}'))).toEqual([]);
    expect(mediaPartsOf(parseMessageContent('[[attach]]not json'))).toEqual([]);
  });

  it('gives a photo the size its payload tells, and none for a size that is not a positive number', () => {
    const photo = (size: object) =>
      mediaPartsOf(parseMessageContent(`[[attach]]${JSON.stringify({ v: 1, items: [{ kind: 'image', url: '/uploads/p.jpg', name: 'p.jpg', ...size }] })}`))[0];
    expect(photo({ width: 1280, height: 720 })).toMatchObject({ part: 'photo', width: 1280, height: 720 });
    for (const bad of [{}, { width: 0, height: 720 }, { width: -1, height: 5 }, { width: '1280', height: 720 }, { width: 1280 }]) {
      expect(photo(bad), JSON.stringify(bad)).toMatchObject({ part: 'photo', width: undefined, height: undefined });
    }
  });

  it('draws 10,000 photos as one album of four cells', () => {
    const many = Array.from({ length: 10_000 }, (_, i) => item('image', `${i}.jpg`));
    const parts = partsOf(many);
    expect(parts).toHaveLength(1);
    expect(albumLayout(10_000)).toEqual({ cells: 4, extra: 9_996, layout: 'four' });
  });

  it.each([
    [2, { cells: 2, extra: 0, layout: 'two' }],
    [3, { cells: 3, extra: 0, layout: 'three' }],
    [4, { cells: 4, extra: 0, layout: 'four' }],
    [7, { cells: 4, extra: 3, layout: 'four' }],
  ])('an album of %i photos', (count, layout) => expect(albumLayout(count)).toEqual(layout));

  it.each([
    ['archive', 'ARCHI'],
    ['report.final.pdf', 'PDF'],
    ['photo.jpeg', 'JPEG'],
    ['', 'FILE'],
    ['trailing.', 'FILE'],
  ])('the file icon of %j reads %s', (name, label) => expect(extensionLabel(name)).toBe(label));
});

describe('loading a file for display', () => {
  it('two quick URL changes show only the last one, whichever resolves first', async () => {
    const waits = new Map<string, (v: string) => void>();
    const resolve = (url: string) => new Promise<string>((r) => waits.set(url, r));
    const shown: string[] = [];
    const loader = createMediaLoader((src) => shown.push(src), 'photo blob load failed', resolve);
    loader.load('https://s.test/uploads/1.jpg');
    loader.load('https://s.test/uploads/2.jpg');
    waits.get('https://s.test/uploads/2.jpg')!('blob:two');
    waits.get('https://s.test/uploads/1.jpg')!('blob:one');
    await vi.waitFor(() => expect(shown).toEqual(['blob:two']));
    await new Promise((r) => setTimeout(r, 0));
    expect(shown).toEqual(['blob:two']);
  });

  it('falls back to the URL when the cache fails, and never loads script or file addresses', async () => {
    const shown: string[] = [];
    const resolve = vi.fn((url: string) => (url.includes('bad') ? Promise.reject(new Error('offline')) : Promise.resolve('')));
    const loader = createMediaLoader((src) => shown.push(src), 'photo blob load failed', resolve);
    loader.load('https://s.test/uploads/bad.jpg');
    await vi.waitFor(() => expect(shown).toEqual(['https://s.test/uploads/bad.jpg']));
    loader.load('/uploads/same-origin.jpg');
    await vi.waitFor(() => expect(shown.at(-1)).toBe('/uploads/same-origin.jpg'));
    for (const url of ['javascript:alert(1)', 'file:///etc/passwd', 'data:text/html,<script>1</script>']) {
      loader.load(url);
      await vi.waitFor(() => expect(shown.at(-1)).toBe(''));
    }
    expect(resolve).toHaveBeenCalledTimes(2);
  });

  it('a disposed loader lands nothing', async () => {
    const shown: string[] = [];
    const loader = createMediaLoader((src) => shown.push(src), 'x', () => Promise.resolve('blob:late'));
    loader.load('https://s.test/uploads/1.jpg');
    loader.dispose();
    await new Promise((r) => setTimeout(r, 0));
    expect(shown).toEqual([]);
  });
});

describe('the viewer request', () => {
  it('clamps the album index, tells two opens apart and closes', () => {
    const urls = ['u0', 'u1', 'u2'];
    openAlbumViewer(urls, 9, 'c1');
    const first = get(mediaViewerTarget)!;
    expect(first).toMatchObject({ kind: 'album', index: 2, url: 'u2', urls, chatId: 'c1' });
    openMediaViewer('photo', 'u2');
    expect(get(mediaViewerTarget)!.session).toBeGreaterThan(first.session);
    openAlbumViewer([], -3);
    expect(get(mediaViewerTarget)).toMatchObject({ url: '', index: 0 });
    closeMediaViewer();
    expect(get(mediaViewerTarget)).toBeNull();
  });
});
