import { describe, expect, it } from 'vitest';
import { filesToUpload, isStickerPicture } from './stickerEditor';

const file = (name: string, type = '') => ({ name, type });

describe('sticker pack editor', () => {
  it('takes only as many pictures as the pack still holds', () => {
    const ten = Array.from({ length: 10 }, (_, i) => file(`p${i}.png`, 'image/png'));
    expect(filesToUpload(ten, 95).map((f) => f.name)).toEqual(['p0.png', 'p1.png', 'p2.png', 'p3.png', 'p4.png']);
    expect(filesToUpload(ten, 100)).toEqual([]);
  });

  it('accepts pictures by type or name, and nothing else', () => {
    expect([file('a.GIF'), file('b', 'IMAGE/WEBP'), file('c.avif'), file('d.jpeg')].every(isStickerPicture)).toBe(true);
    expect(filesToUpload([file('notes.txt', 'text/plain'), file('clip.mp4', 'video/mp4')], 0)).toEqual([]);
  });
});
