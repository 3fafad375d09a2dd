import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn());
const bridge = vi.hoisted(() => ({ present: true }));
vi.mock('./invokeCommand', () => ({ invokeCommand: invoke }));
vi.mock('../transport/transport', () => ({ currentTransport: () => ({ stagesLargeUploads: bridge.present }) }));

import { MAX_UPLOAD_BYTES, ONE_MESSAGE_BYTES, uploadFile } from './uploadFile';

const bytesOf = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 7) % 256);
const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

describe('uploadFile', () => {
  beforeEach(() => {
    invoke.mockReset().mockResolvedValue({ url: '/uploads/x' });
    bridge.present = true;
  });

  it('sends a small file, or any file in web mode, as one byte array', async () => {
    await uploadFile(bytesOf(3), 'a.png');
    bridge.present = false;
    await uploadFile(bytesOf(ONE_MESSAGE_BYTES + 1), 'b.bin');
    expect(invoke.mock.calls.map(([name, args]) => [name, args.bytes.length, args.filename])).toEqual([
      ['upload_file', 3, 'a.png'],
      ['upload_file', ONE_MESSAGE_BYTES + 1, 'b.bin'],
    ]);
  });

  it('stages a large file on the host in ordered pieces that add up to it, then uploads it once', async () => {
    const file = bytesOf(ONE_MESSAGE_BYTES + 5);
    expect(await uploadFile(file, 'big.mp4')).toEqual({ url: '/uploads/x' });
    const calls = invoke.mock.calls;
    const pieces = calls.slice(0, -1);
    expect(pieces.every(([name]) => name === 'upload_file_piece')).toBe(true);
    const ids = new Set(calls.map(([, args]) => args.uploadId));
    expect(ids.size).toBe(1);
    let offset = 0;
    const joined = new Uint8Array(file.length);
    for (const [, args] of pieces) {
      expect(args.offset).toBe(offset);
      const piece = fromBase64(args.data);
      joined.set(piece, offset);
      offset += piece.length;
    }
    expect(offset).toBe(file.length);
    expect(joined.findIndex((b, i) => b !== file[i])).toBe(-1);
    expect(calls.at(-1)).toEqual(['upload_file_staged', { uploadId: [...ids][0], filename: 'big.mp4' }]);
  }, 20_000);

  it('refuses a file over 50 MiB before anything is sent', async () => {
    await expect(uploadFile(new Uint8Array(MAX_UPLOAD_BYTES + 1), 'huge.bin')).rejects.toThrow('50 МБ');
    expect(invoke).not.toHaveBeenCalled();
  });
});
