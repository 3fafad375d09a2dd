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

/** The next range drawn on the way from `drawn` to `wanted`: the viewport's items (`seen`) at once, at most `step`
 * more items a side beyond what is drawn, and items outside `wanted` dropped. Drawn items that do not touch the
 * viewport are dropped whole: the way starts again from the viewport. */
export function growToward(drawn: Range, wanted: Range, seen: Range, step: number): Range {
  if (drawn.end < seen.start || drawn.start > seen.end || drawn.start >= drawn.end) return seen;
  const start = drawn.start > wanted.start ? Math.max(wanted.start, drawn.start - step) : wanted.start;
  const end = drawn.end < wanted.end ? Math.min(wanted.end, drawn.end + step) : wanted.end;
  return { start: Math.min(start, seen.start), end: Math.max(end, seen.end) };
}

// The bubble's own lines: the text at 16 px times the reader's text scale, 1.35 high; its padding; the time
// under media without a caption.
const CHARS_PER_LINE = 50;
const LINE_HEIGHT = 16 * 1.35;
const TEXT_PADDING_PX = 12;
const MEDIA_PADDING_PX = 10;
const CAPTION_PADDING_PX = 4;
const META_LINE_PX = 20;
const PART_GAP_PX = 7;
const AUTHOR_PX = 18;
const DIVIDER_PX = 24;
const PART_PX: Record<string, number> = { album: 322, photo: 240, video: 240, videoNote: 250, sticker: 180, voice: 64, music: 76, file: 70 };

const PHOTO_WIDTH = 320;
const partHeight = (p: MediaPart): number =>
  p.part === 'photo' && p.width && p.height
    ? Math.min(360, Math.max(120, (PHOTO_WIDTH * p.height) / p.width))
    : (PART_PX[p.part] ?? 70);

export interface Estimate {
  readonly height: number;
  /** Items of one shape are laid out at one height: a plain text bubble of so many lines, with or without its
   * author's name. Empty for anything else (media, quotes, cards, reactions), whose heights vary. */
  readonly shape: string;
}

const estimates = new WeakMap<object, { scale: number; estimate: Estimate }>();
const FIXED: Record<string, Estimate> = { divider: { height: DIVIDER_PX, shape: 'divider' }, 'pin-log': { height: 30, shape: '' } };

/** The height an item is laid out with until it has been drawn once: close enough that the scrollbar tells the
 * truth, and that drawing it moves nothing under the reader. `textScale` is the reader's message text scale. */
export function estimateOf(item: TimelineItem, textScale: number): Estimate {
  if (item.kind !== 'message') return FIXED[item.kind];
  const cached = estimates.get(item.message);
  if (cached?.scale === textScale) return cached.estimate;
  const message = item.message;
  const text = message.text ?? '';
  const content = parseMessageContent(text);
  const parts = content.type === 'text' ? [] : mediaPartsOf(content);
  const written = parts.length > 0 ? (content.caption ?? '') : text;
  let lines = 0;
  for (const line of written.split('\n')) lines += Math.max(1, Math.ceil(line.length / CHARS_PER_LINE));
  const textPx = lines * LINE_HEIGHT * textScale;
  const media = parts.reduce((sum, p) => sum + partHeight(p), 0) + PART_GAP_PX * Math.max(0, parts.length - 1);
  const bubble =
    parts.length === 0
      ? TEXT_PADDING_PX + textPx
      : MEDIA_PADDING_PX + media + (written === '' ? META_LINE_PX : CAPTION_PADDING_PX + textPx);
  const plain =
    content.type === 'text' &&
    !text.includes('[[') &&
    !message.reply_to_id &&
    !message.forwarded_from_id &&
    !message.poll &&
    (message.reactions?.length ?? 0) === 0;
  const estimate = {
    height: bubble + (item.showAuthor ? AUTHOR_PX : 0),
    shape: plain ? `text:${lines}:${item.showAuthor ? 'author' : ''}:${message.edited_at ? 'edited' : ''}` : '',
  };
  estimates.set(message, { scale: textScale, estimate });
  return estimate;
}
