import { describe, expect, it } from 'vitest';
import { buildAttachmentText, buildStickerText, buildVideoNoteText, type AttachmentItem } from '../core/messages';
import type { ChatMessage } from '../core/model';
import { buildMediaLibrary, mediaItemLabel } from './mediaLibrary';

const item = (kind: AttachmentItem['kind'], name: string, extra: Partial<AttachmentItem> = {}): AttachmentItem => ({
  kind,
  url: `https://s.test/uploads/${name}`,
  name,
  size: 100,
  mime: '',
  ...extra,
});
const msg = (id: string, text: string): ChatMessage => ({ id, chat_id: 'c', text });
const ids = (list: readonly { id: string }[]) => list.map((i) => i.id);

describe('the media library of loaded messages', () => {
  it('an album with a file gives photos at 0 to 2 and the file at 3; voice and music are files', () => {
    const album = msg('m1', buildAttachmentText({ v: 1, items: [item('image', 'a.jpg'), item('image', 'b.jpg'), item('image', 'c.jpg'), item('document', 'r.pdf')] }));
    const voice = msg('m2', buildAttachmentText({ v: 1, items: [item('audio', 'voice-1.ogg', { voice: true }), item('audio', 'song.mp3')] }));
    const lib = buildMediaLibrary([album, voice]);
    expect(ids(lib.photos)).toEqual(['m1:photo:0', 'm1:photo:1', 'm1:photo:2']);
    expect(ids(lib.files)).toEqual(['m1:file:3', 'm2:file:0', 'm2:file:1']);
    expect(lib.stats).toEqual({ photos: 3, videos: 0, files: 3, links: 0 });
  });

  it('a video circle gives its one item; a sticker and plain text give none', () => {
    const circle = msg('v', buildVideoNoteText({ url: '/uploads/c.webm', durationSec: 3, camera: 'front', mime: 'video/webm' }));
    const sticker = msg('s', buildStickerText({ id: 'st', url: '/uploads/s.webp', name: 's.webp', size: 1, mime: 'image/webp' } as never));
    const lib = buildMediaLibrary([circle, sticker, msg('t', 'просто текст')]);
    expect(lib.videos).toMatchObject([{ id: 'v:circle', name: 'Кружок', size: 0, previewType: 'video' }]);
    expect(lib.stats).toEqual({ photos: 0, videos: 1, files: 0, links: 0 });
  });

  it('lists links once per message, never the service own files', () => {
    const a = msg('a', 'см. https://example.org/x и https://example.org/x и https://cdn.test/uploads/p.jpg');
    const b = msg('b', buildAttachmentText({ v: 1, items: [item('document', 'd.pdf')], caption: 'тут https://example.org/x' }));
    const lib = buildMediaLibrary([a, b]);
    expect(ids(lib.links)).toEqual(['a:link:https://example.org/x', 'b:link:https://example.org/x']);
    expect(mediaItemLabel(lib.links[0])).toBe('https://example.org/x');
    // A link to an uploaded picture shows as the photo it is.
    expect(ids(lib.photos)).toEqual(['a:photo:0']);
  });
});
