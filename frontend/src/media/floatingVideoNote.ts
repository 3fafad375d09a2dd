// The video note that keeps playing outside its bubble, and the small command channel between the bubble and
// the floating window.
import { get, writable, type Readable } from 'svelte/store';
import type { RouteEntry } from '../core/session';

export interface FloatingVideoNoteState {
  readonly url: string;
  readonly src: string;
  readonly chatId: string;
  readonly durationSec: number;
  readonly currentTime: number;
  readonly playing: boolean;
  readonly updatedAt: number;
}

export interface VideoNoteCommand {
  readonly url: string;
  readonly action: 'play' | 'pause';
}

const noteStore = writable<FloatingVideoNoteState | null>(null);
const commandStore = writable<VideoNoteCommand | null>(null);
export const floatingVideoNote: Readable<FloatingVideoNoteState | null> = { subscribe: noteStore.subscribe };
export const pendingVideoNoteCommand: Readable<VideoNoteCommand | null> = { subscribe: commandStore.subscribe };

export function setFloatingVideoNote(state: Omit<FloatingVideoNoteState, 'updatedAt'>): void {
  noteStore.set({ ...state, updatedAt: Date.now() });
}

export function videoNoteCommand(url: string, action: VideoNoteCommand['action']): void {
  commandStore.set({ url, action });
}

export function clearVideoNoteCommand(): void {
  commandStore.set(null);
}

export function stopFloatingVideoNote(url?: string): void {
  const note = get(noteStore);
  if (!note || (url !== undefined && url !== note.url)) return;
  videoNoteCommand(note.url, 'pause');
  noteStore.set(null);
}

/** The desktop layout keeps a circle playing only while its chat is the one shown. */
export function stopFloatingVideoNoteOnChatChange(chatId: string, active: boolean): void {
  if (!active) return;
  const note = get(noteStore);
  if (note && (chatId === '' || note.chatId !== chatId)) stopFloatingVideoNote();
}

export function floatingVideoNoteVisible(note: FloatingVideoNoteState | null, chatId: string, where: RouteEntry): boolean {
  if (!note) return false;
  if (chatId !== '' && note.chatId === chatId) return false;
  return !(where.name === 'chat' && where.chatId === note.chatId);
}

export const NOTE_MIN_PX = 88;
export const NOTE_MAX_PX = 280;
export const NOTE_EDGE_PX = 8;
export const NOTE_TOP_PX = 56;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Where the note may sit: 8 px from the sides and the bottom, below the 56 px top bar. A dragged note in a
 * window too small keeps the margins; a pinched one gives way to the bottom and right edges, never past 0. */
export function clampNotePosition(
  left: number,
  top: number,
  size: number,
  width: number,
  height: number,
  gesture: 'drag' | 'pinch' = 'drag',
): { left: number; top: number } {
  const fit = (v: number, lo: number, hi: number) =>
    gesture === 'pinch' && hi < lo ? Math.max(0, hi) : clamp(v, lo, Math.max(lo, hi));
  return {
    left: fit(left, NOTE_EDGE_PX, width - size - NOTE_EDGE_PX),
    top: fit(top, NOTE_TOP_PX, height - size - NOTE_EDGE_PX),
  };
}

export const pinchedNoteSize = (startSize: number, distance: number, startDistance: number) =>
  clamp((startSize * distance) / startDistance, NOTE_MIN_PX, NOTE_MAX_PX);

/** The duration label of a circle: what is left while playing, else its length, as m:ss of rounded seconds. */
export function videoNoteLabel(durationSec: number, position: number, playing: boolean): string {
  const left = playing ? Math.max(0, durationSec - position) : durationSec;
  const s = Math.round(Number.isFinite(left) && left > 0 ? left : 0);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
