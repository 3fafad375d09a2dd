// The list the chat screen renders: messages and pin notices in time order, a day divider before each new day,
// and the author shown on the first message of each run by one sender.
import type { ChatMessage } from '../core/model';
import type { PinLogEntry } from '../core/chats';
import { dayLabel } from '../core/messages';

export type TimelineItem =
  | { readonly kind: 'divider'; readonly id: string; readonly label: string }
  | { readonly kind: 'pin-log'; readonly id: string; readonly text: string }
  | { readonly kind: 'message'; readonly id: string; readonly message: ChatMessage; readonly showAuthor: boolean };

type Entry =
  | { readonly kind: 'message'; readonly at: string; readonly time: number; readonly message: ChatMessage }
  | { readonly kind: 'pin-log'; readonly at: string; readonly time: number; readonly log: PinLogEntry };

/** The key of a message's element: the local id first, so an optimistic message keeps its element when confirmed. */
export const messageKey = (m: ChatMessage): string => m.local_id || m.id;

const timeOf = (at: string): number => {
  const t = Date.parse(at);
  return Number.isFinite(t) ? t : 0;
};

// Message records are replaced, never changed, when edited: a record's parsed time can be kept with it.
const parsedTimes = new WeakMap<ChatMessage, number>();
function messageTime(message: ChatMessage): number {
  let time = parsedTimes.get(message);
  if (time === undefined) parsedTimes.set(message, (time = timeOf(message.created_at ?? '')));
  return time;
}

/** The local calendar day holding a time, as [start, end): a day may be 23 or 25 hours long. */
function dayAround(time: number): { start: number; end: number } {
  const d = new Date(time);
  return {
    start: new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime(),
    end: new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime(),
  };
}

// A day's label asks the calendar for a locale's text: one per day and per "today", not one per rebuild.
let labels = { today: '', byDay: new Map<number, string>() };
function labelOfDay(dayStart: number, now: Date): string {
  const today = now.toDateString();
  if (labels.today !== today) labels = { today, byDay: new Map() };
  let label = labels.byDay.get(dayStart);
  if (label === undefined) labels.byDay.set(dayStart, (label = dayLabel(new Date(dayStart).toISOString(), now)));
  return label;
}

function byTime(a: Entry, b: Entry): number {
  return a.time - b.time || (a.at < b.at ? -1 : a.at > b.at ? 1 : 0);
}

/** Others' messages show who wrote them, with the author's avatar at the start of each run of one sender. */
export const showsAuthors = (chatType: string): boolean => chatType !== 'direct' && chatType !== 'secret';

// Runs on every change of a chat (a vote, an edit), so each time is parsed once and the calendar asked once a day.
export function buildTimeline(
  messages: readonly ChatMessage[],
  pinLogEntries: readonly PinLogEntry[],
  chatType: string,
  now: Date = new Date(),
  /** The reader's own id: their own bubbles never show an author line. */
  viewerId = '',
): TimelineItem[] {
  const entries: Entry[] = [];
  for (const message of messages) {
    const at = message.created_at ?? '';
    entries.push({ kind: 'message', at, time: messageTime(message), message });
  }
  for (const log of pinLogEntries) entries.push({ kind: 'pin-log', at: log.created_at, time: timeOf(log.created_at), log });
  // Already in order is the common case; sorting only then keeps a 10,000-message chat cheap.
  if (entries.some((e, i) => i > 0 && byTime(entries[i - 1], e) > 0)) entries.sort(byTime);
  const authors = showsAuthors(chatType);
  const out: TimelineItem[] = [];
  let day: { start: number; end: number } | null = null;
  let previousSender: string | null = null;
  for (const entry of entries) {
    const newDay = day === null || entry.time < day.start || entry.time >= day.end;
    const ownId = entry.kind === 'message' ? messageKey(entry.message) : entry.log.id;
    if (newDay) {
      day = dayAround(entry.time);
      out.push({ kind: 'divider', id: `d-${entry.kind}-${ownId}`, label: labelOfDay(day.start, now) });
    }
    if (entry.kind === 'pin-log') {
      out.push({ kind: 'pin-log', id: entry.log.id, text: entry.log.text });
      continue;
    }
    const sender = entry.message.sender_id ?? '';
    const showAuthor = authors && sender !== viewerId && (newDay || sender !== previousSender);
    previousSender = sender;
    out.push({ kind: 'message', id: ownId, message: entry.message, showAuthor });
  }
  return out;
}

const sameItem = (a: TimelineItem, b: TimelineItem): boolean =>
  a.kind === 'message' && b.kind === 'message'
    ? a.message === b.message && a.showAuthor === b.showAuthor
    : a.kind === 'divider' && b.kind === 'divider'
      ? a.label === b.label
      : a.kind === 'pin-log' && b.kind === 'pin-log' && a.text === b.text;

/** The new timeline with each unchanged item taken from the previous one, so only the rows that changed redraw. */
export function keepUnchangedItems(previous: readonly TimelineItem[], next: TimelineItem[]): TimelineItem[] {
  if (previous.length === 0) return next;
  // Items mostly stay where they were (new ones come at the end): a look-up by key only for those that moved.
  let before: Map<string, TimelineItem> | null = null;
  return next.map((item, i) => {
    let old: TimelineItem | undefined = previous[i];
    if (old?.id !== item.id) old = (before ??= new Map(previous.map((p) => [p.id, p]))).get(item.id);
    return old !== undefined && sameItem(old, item) ? old : item;
  });
}
