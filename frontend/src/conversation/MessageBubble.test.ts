// @vitest-environment jsdom
// Where a bubble stands in its row: others' bubbles in a chat with authors keep to one line beside the avatar
// column, whether the avatar is drawn (first of a run) or not.
import { render } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../core/model';
import MessageBubble from './MessageBubble.svelte';

const message = { id: 'm1', chat_id: 'g1', sender_id: 'peer', text: 'Привет', created_at: '2026-02-01T10:00:00Z' } as ChatMessage;

/** What stands before the bubble's stack: the avatar, its empty room, or nothing. */
function beforeStack(props: { own: boolean; showAuthor: boolean; avatarColumn: boolean }) {
  const { container } = render(MessageBubble, { message, authorName: 'Пётр', ...props });
  const row = container.querySelector('.row')!;
  const first = row.firstElementChild!;
  const kind = first.classList.contains('avatar') ? 'avatar' : first.classList.contains('avatar-room') ? 'room' : 'none';
  return { kind, wide: row.classList.contains('with-avatar') };
}

describe('a bubble beside the avatar column', () => {
  it.each([
    { name: 'first of a run in a group: the avatar', own: false, showAuthor: true, avatarColumn: true, kind: 'avatar', wide: true },
    { name: 'later in the run: the avatar’s room, empty', own: false, showAuthor: false, avatarColumn: true, kind: 'room', wide: true },
    { name: 'a direct chat: no column', own: false, showAuthor: false, avatarColumn: false, kind: 'none', wide: false },
    { name: 'own bubbles: no column', own: true, showAuthor: false, avatarColumn: true, kind: 'none', wide: false },
  ])('$name', ({ own, showAuthor, avatarColumn, kind, wide }) => {
    expect(beforeStack({ own, showAuthor, avatarColumn })).toEqual({ kind, wide });
  });
});
