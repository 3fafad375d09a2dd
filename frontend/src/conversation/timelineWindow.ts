// Which items of a long chat lie near the viewport. Every item has a height (measured once drawn, estimated
// before); the drawn slice stands between two spacers holding the heights of the items left out.
import { parseMessageContent } from '../core/messages';
import { mediaPartsOf, type MediaPart } from './mediaParts';
import type { TimelineItem } from './timeline';

/** The gap between two items of the list, in px. */
export const ROW_GAP = 4;

export interface Range {
  readonly start: number;
  readonly end: number;
}

/** offsets[i] is where item i starts, offsets[count] the list's height; each item takes its height and one gap. */
export function offsetsOf(count: number, heightAt: (index: number) => number): Float64Array {
  const offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i += 1) offsets[i + 1] = offsets[i] + heightAt(i) + ROW_GAP;
  return offsets;
}

/** The item at height y of the list (the last one below the list's end, the first one above its start). */
export function indexAt(offsets: Float64Array, y: number): number {
  const count = offsets.length - 1;
  if (count <= 0) return 0;
  let lo = 0;
  let hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The items crossing the band [top, bottom) of the list. */
export function rangeAround(offsets: Float64Array, top: number, bottom: number): Range {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  return { start: indexAt(offsets, top), end: Math.min(count, indexAt(offsets, Math.max(top, bottom)) + 1) };
}

/** The last items, as many as fill `height` px. */
export function tailRange(offsets: Float64Array, height: number): Range {
  const count = offsets.length - 1;
  return { start: count <= 0 ? 0 : indexAt(offsets, offsets[count] - height), end: Math.max(0, count) };
}

/** Whether the drawn range holds the whole band [top, bottom) (or the list's end, where the band passes it). */
export function covers(offsets: Float64Array, range: Range, top: number, bottom: number): boolean {
  const count = offsets.length - 1;
  const from = range.start === 0 ? -Infinity : offsets[range.start];
  const to = range.end >= count ? Infinity : offsets[range.end];
  return from <= top && to >= bottom;
}

const CHARS_PER_LINE = 48;
const LINE_PX = 20;
const BUBBLE_PX = 40;
const PART_PX: Record<string, number> = { album: 322, photo: 240, video: 240, videoNote: 250, sticker: 180, voice: 64, music: 76, file: 70 };

const PHOTO_WIDTH = 320;
const partHeight = (p: MediaPart): number =>
  p.part === 'photo' && p.width && p.height
    ? Math.min(360, Math.max(120, (PHOTO_WIDTH * p.height) / p.width))
    : (PART_PX[p.part] ?? 70);

const estimates = new WeakMap<object, number>();

/** The height an item is laid out with until it has been drawn once: close enough that the scrollbar tells the truth. */
export function estimateHeight(item: TimelineItem): number {
  if (item.kind === 'divider') return 44;
  if (item.kind === 'pin-log') return 30;
  const cached = estimates.get(item.message);
  if (cached !== undefined) return cached;
  const text = item.message.text ?? '';
  const content = parseMessageContent(text);
  const parts = content.type === 'text' ? [] : mediaPartsOf(content);
  const written = parts.length > 0 ? (content.caption ?? '') : text;
  let lines = 0;
  for (const line of written.split('\n')) lines += Math.max(1, Math.ceil(line.length / CHARS_PER_LINE));
  const media = parts.reduce((sum, p) => sum + partHeight(p) + 7, 0);
  const height = BUBBLE_PX + (written === '' && parts.length > 0 ? 0 : lines * LINE_PX) + media + (item.showAuthor ? 18 : 0);
  estimates.set(item.message, height);
  return height;
}
