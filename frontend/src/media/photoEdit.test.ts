import { describe, expect, it } from 'vitest';
import { cropSource, DEFAULT_CROP, defaultEdit, isEdited, movedCrop, percentIn, resizedCrop, sliderCropSize, withPoint } from './photoEdit';
import { containRect, fileBadge, mayDownloadIn, openableUrl, pageIndex, swipeStep, viewerTitle } from './viewerRules';
import type { ChatSummary } from '../core/model';

describe('the crop box', () => {
  it('moves within the picture and resizes between 28 % and the picture edge', () => {
    expect(movedCrop(DEFAULT_CROP, 50, -50)).toEqual({ cropX: 16, cropY: 0, cropSize: 84 });
    expect(resizedCrop(DEFAULT_CROP, -80, -90)).toEqual({ cropX: 8, cropY: 8, cropSize: 28 });
    expect(resizedCrop({ cropX: 60, cropY: 10, cropSize: 30 }, 5, 40)).toEqual({ cropX: 30, cropY: 10, cropSize: 70 });
    expect(resizedCrop({ cropX: 60, cropY: 10, cropSize: 30 }, 90, 0)).toEqual({ cropX: 0, cropY: 0, cropSize: 100 });
    expect(resizedCrop({ cropX: 60, cropY: 10, cropSize: 30 }, 5, 20)).toEqual({ cropX: 50, cropY: 10, cropSize: 50 });
  });

  it('the slider offers only 34 to 100', () => {
    expect([0, 28, 33.6, 70, 140].map(sliderCropSize)).toEqual([34, 34, 34, 70, 100]);
  });

  it('takes the square of the default crop from a photo that was only drawn on', () => {
    expect(cropSource(4000, 3000, DEFAULT_CROP)).toEqual({ x: 320, y: 240, side: 2520 });
    // A box past the right edge is pulled back inside the picture.
    expect(cropSource(4000, 3000, { cropX: 90, cropY: 0, cropSize: 100 })).toEqual({ x: 1000, y: 0, side: 3000 });
  });

  it('counts as edited with a stroke, a label or a moved crop only', () => {
    expect(isEdited(defaultEdit())).toBe(false);
    expect(isEdited({ ...defaultEdit(), cropSize: 83 })).toBe(true);
    expect(isEdited({ ...defaultEdit(), drawLines: [{ color: '#fff', points: [] }] })).toBe(true);
    expect(isEdited({ ...defaultEdit(), labels: [{ id: '1', x: 50, y: 50, text: '', color: '#fff' }] })).toBe(true);
  });

  it('clamps pointer positions and thins points closer than the thinning distance', () => {
    const rect = { left: 10, top: 10, width: 200, height: 100 };
    expect(percentIn(rect, 0, 300)).toEqual({ x: 0, y: 100 });
    expect(percentIn(rect, 110, 60)).toEqual({ x: 50, y: 50 });
    const one = withPoint([], { x: 1, y: 1 });
    expect(withPoint(one, { x: 1.2, y: 1.1 })).toBe(one);
    expect(withPoint(one, { x: 1.2, y: 1.2 })).toHaveLength(2);
  });
});

describe('the viewer', () => {
  it('pages without wrapping and swipes only past 50 px', () => {
    expect([-1, 0, 3, 6, 7, 99].map((i) => pageIndex(i, 7))).toEqual([0, 0, 3, 6, 6, 6]);
    expect([-51, -50, 50, 51].map(swipeStep)).toEqual([1, 0, 0, -1]);
  });

  it('titles what it shows: the kind, or the page of an album', () => {
    expect([viewerTitle('photo', 0, 0), viewerTitle('video', 0, 0), viewerTitle('file', 0, 0)]).toEqual(['Фото', 'Видео', 'Файл']);
    expect(viewerTitle('album', 1, 3)).toBe('2 / 3');
  });

  it('fits the picture whole into its frame', () => {
    expect(containRect(800, 600, 4000, 1000)).toEqual({ left: 0, top: 200, width: 800, height: 200 });
    expect(containRect(800, 600, 0, 0)).toEqual({ left: 0, top: 0, width: 800, height: 600 });
  });

  const chat = (type: string, perms?: Record<string, boolean>) => ({ chat: { id: 'c', type }, my_permissions: perms }) as ChatSummary;
  it.each([
    ['no known chat', undefined, true],
    ['a group that forbids saving', chat('group', { save_media: false }), false],
    ['a group that says nothing', chat('group', {}), true],
    ['a channel that forbids saving', chat('channel', { save_media: false }), false],
    ['a direct chat, whatever it says', chat('direct', { save_media: false }), true],
    ['saved messages', chat('saved', { save_media: false }), true],
  ])('%s: download offered %s', (_what, summary, allowed) => expect(mayDownloadIn(summary)).toBe(allowed));

  it('labels files and opens only web addresses', () => {
    expect(['report.final.pdf', 'archive', 'x.tar.gzipped'].map(fileBadge)).toEqual(['PDF', 'FILE', 'GZIPP']);
    expect(openableUrl('https://s.test/uploads/a.pdf')).toBe('https://s.test/uploads/a.pdf');
    expect(['javascript:alert(1)', 'file:///etc/passwd', 'blob:x', 'nonsense'].map(openableUrl)).toEqual([null, null, null, null]);
  });
});
