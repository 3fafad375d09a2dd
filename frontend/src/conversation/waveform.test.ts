import { describe, expect, it } from 'vitest';
import { clockText, looksLikeVoice, nextSpeed, seekTarget, waveformLevels, waveformSeed, WAVEFORM_BARS } from './waveform';

describe('voice waveform', () => {
  it('draws the same 56 bars for the same seed and other bars for another', () => {
    const a = waveformLevels('https://host/uploads/abc/voice-1.ogg');
    expect(a).toHaveLength(WAVEFORM_BARS);
    expect(waveformLevels('https://host/uploads/abc/voice-1.ogg')).toEqual(a);
    expect(waveformLevels('https://host/uploads/abc/voice-2.ogg')).not.toEqual(a);
    for (const level of a) {
      expect(level).toBeGreaterThanOrEqual(0.16);
      expect(level).toBeLessThanOrEqual(0.88);
    }
    // The envelope keeps both ends low.
    expect(a[0]).toBeLessThanOrEqual(0.16 + 0.72 * 0.45 + 1e-9);
    expect(a[WAVEFORM_BARS - 1]).toBeLessThanOrEqual(0.16 + 0.72 * 0.45 + 1e-9);
  });

  it('follows the 32-bit FNV-1a and xorshift steps for a fixed seed', () => {
    // The first bar of "voice", stepped out here with the published FNV-1a offset basis and prime.
    let h = 0x811c9dc5;
    for (const c of 'voice') h = Math.imul(h ^ c.charCodeAt(0), 0x01000193) >>> 0;
    h = (h ^ (h << 13)) >>> 0;
    h = (h ^ (h >>> 17)) >>> 0;
    h = (h ^ (h << 5)) >>> 0;
    expect(waveformLevels('voice')[0]).toBeCloseTo(0.16 + (h / 4294967295) * 0.72 * 0.45, 12);
  });

  it('seeds by URL, else name, else "voice"', () => {
    expect(waveformSeed('u', 'n')).toBe('u');
    expect(waveformSeed('', 'n')).toBe('n');
    expect(waveformSeed('', '')).toBe('voice');
  });

  it.each([
    [0, '0:00'],
    [7.9, '0:07'],
    [65.9, '1:05'],
    [Number.NaN, '0:00'],
    [-3, '0:00'],
  ])('reads %s seconds as %s', (s, text) => expect(clockText(s)).toBe(text));

  it('cycles the speeds and seeks by where the tap lands', () => {
    expect([nextSpeed(1), nextSpeed(1.5), nextSpeed(2)]).toEqual([1.5, 2, 1]);
    expect(seekTarget(150, 100, 200, 40)).toBe(10);
    expect(seekTarget(50, 100, 200, 40)).toBe(0);
    expect(seekTarget(400, 100, 200, 40)).toBe(40);
    expect(seekTarget(150, 100, 200, 0)).toBeNull();
  });

  it('names a file a voice note by flag or by name', () => {
    expect(looksLikeVoice(false, 'song.mp3')).toBe(false);
    expect(looksLikeVoice(true, 'song.mp3')).toBe(true);
    expect(looksLikeVoice(false, 'My-Voice.ogg')).toBe(true);
    expect(looksLikeVoice(false, '')).toBe(true);
  });
});
