import { get } from 'svelte/store';
import { afterEach, describe, expect, it } from 'vitest';
import {
  clampNotePosition,
  floatingVideoNote,
  floatingVideoNoteVisible,
  pendingVideoNoteCommand,
  pinchedNoteSize,
  setFloatingVideoNote,
  stopFloatingVideoNote,
  stopFloatingVideoNoteOnChatChange,
  videoNoteLabel,
} from './floatingVideoNote';

const note = { url: 'u1', src: 'blob:1', chatId: 'c1', durationSec: 7, currentTime: 2, playing: true };
afterEach(() => stopFloatingVideoNote());

describe('floating video note', () => {
  it('stops at its clamps when dragged', () => {
    expect(clampNotePosition(-50, 10, 112, 400, 800)).toEqual({ left: 8, top: 56 });
    expect(clampNotePosition(900, 2000, 112, 400, 800)).toEqual({ left: 400 - 112 - 8, top: 800 - 112 - 8 });
    // A window smaller than the note and its margins keeps it at 8 / 56.
    expect(clampNotePosition(300, 300, 112, 100, 100)).toEqual({ left: 8, top: 56 });
  });

  it('pinches between 88 and 280 px; a pinched note in a small window gives way to the far edges', () => {
    expect(pinchedNoteSize(112, 300, 100)).toBe(280);
    expect(pinchedNoteSize(112, 50, 100)).toBe(88);
    expect(pinchedNoteSize(112, 150, 100)).toBe(168);
    expect(clampNotePosition(16, 120, 280, 200, 300, 'pinch')).toEqual({ left: 0, top: 12 });
  });

  it('shows outside its chat only', () => {
    setFloatingVideoNote(note);
    const stored = get(floatingVideoNote);
    expect(floatingVideoNoteVisible(stored, '', { name: 'chats' })).toBe(true);
    expect(floatingVideoNoteVisible(stored, '', { name: 'chat', chatId: 'c1' })).toBe(false);
    expect(floatingVideoNoteVisible(stored, 'c1', { name: 'settings' })).toBe(false);
    expect(floatingVideoNoteVisible(null, '', { name: 'chats' })).toBe(false);
  });

  it('the desktop chat change stops a circle of another chat and tells its bubble to pause', () => {
    setFloatingVideoNote(note);
    stopFloatingVideoNoteOnChatChange('c2', false);
    expect(get(floatingVideoNote)).not.toBeNull();
    stopFloatingVideoNoteOnChatChange('c1', true);
    expect(get(floatingVideoNote)).not.toBeNull();
    stopFloatingVideoNoteOnChatChange('c2', true);
    expect(get(floatingVideoNote)).toBeNull();
    expect(get(pendingVideoNoteCommand)).toEqual({ url: 'u1', action: 'pause' });
    setFloatingVideoNote(note);
    stopFloatingVideoNote('other');
    expect(get(floatingVideoNote)).not.toBeNull();
  });

  it('counts the label down while playing and never below 0:00', () => {
    expect(videoNoteLabel(7, 0, false)).toBe('0:07');
    expect(videoNoteLabel(7, 2.4, true)).toBe('0:05');
    expect(videoNoteLabel(7, 9, true)).toBe('0:00');
    expect(videoNoteLabel(Number.NaN, 0, false)).toBe('0:00');
  });
});
