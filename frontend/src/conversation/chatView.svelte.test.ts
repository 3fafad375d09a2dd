// @vitest-environment jsdom
// What the chat's list shows of the store: a channel without its comments, a thread with its post, the search's
// finds, and pins without their message shown from the loaded copy.
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { mergeLoadedMessages, resetMessages, setPinnedMessages } from '../core/messages';
import type { ChatMessage, ChatSummary } from '../core/model';
import { ChatView, type ChatViewHost } from './chatView.svelte';

let cleanup: (() => void) | null = null;
afterEach(() => {
  cleanup?.();
  cleanup = null;
  resetMessages();
});

const message = (id: string, chatId: string, text: string, extra: Partial<ChatMessage> = {}) =>
  ({ id, chat_id: chatId, sender_id: 'u1', text, created_at: `2026-03-01T10:00:0${id.at(-1)}Z`, ...extra }) as ChatMessage;

function makeView(host: Partial<ChatViewHost>) {
  let view!: ChatView;
  cleanup = $effect.root(() => {
    view = new ChatView({
      chatId: () => 'c1',
      threadRootId: () => '',
      summary: () => null,
      chatType: () => 'group',
      userId: () => 'me',
      peerId: () => '',
      ...host,
    });
  });
  flushSync();
  return view;
}

const texts = (list: readonly ChatMessage[]) => list.map((m) => m.text);

describe('which messages show', () => {
  it.each([
    { name: 'a plain group leaves comments to their thread', discussion: false, shown: ['пост', 'ответ'] },
    { name: 'a channel’s discussion group shows them in line', discussion: true, shown: ['пост', 'ответ', 'комментарий'] },
  ])('$name', ({ discussion, shown }) => {
    mergeLoadedMessages('c1', [], [message('m1', 'c1', 'пост'), message('m2', 'c1', 'ответ'), message('m3', 'c1', 'комментарий', { comment_root_id: 'p1' })]);
    const summary = { chat: { id: 'c1', type: 'group' }, ...(discussion ? { discussion_channel: { id: 'ch1' } } : {}) } as ChatSummary;
    expect(texts(makeView({ summary: () => summary }).displayed)).toEqual(shown);
  });

  it('a thread opens with its post from the channel, then its comments', () => {
    mergeLoadedMessages('ch1', [], [message('p1', 'ch1', 'пост канала')]);
    mergeLoadedMessages('c1', [], [message('m1', 'c1', 'другое'), message('m2', 'c1', 'комментарий', { comment_root_id: 'p1' })]);
    const summary = { chat: { id: 'c1', type: 'group' }, discussion_channel: { id: 'ch1' } } as ChatSummary;
    const view = makeView({ summary: () => summary, threadRootId: () => 'p1' });
    expect(texts(view.displayed)).toEqual(['пост канала', 'комментарий']);
  });
});

describe('searching', () => {
  it('shows only the finds, and says when there are none', () => {
    mergeLoadedMessages('c1', [], [message('m1', 'c1', 'кошка'), message('m2', 'c1', 'собака')]);
    const view = makeView({});
    view.searchOpen = true;
    expect(view.searchText).toBe('Введите текст для поиска');
    view.searchQuery = 'кош';
    const found = view.timeline.filter((i) => i.kind === 'message').map((i) => (i.kind === 'message' ? i.message.text : ''));
    expect(found).toEqual(['кошка']);
    view.searchQuery = 'жираф';
    expect(view.searchText).toBe('Ничего не найдено');
    view.reset();
    expect(view.searchOpen).toBe(false);
    expect(view.searchQuery).toBe('');
  });
});

describe('pins', () => {
  it('show the loaded copy of a pinned message answered without it', () => {
    mergeLoadedMessages('c1', [], [message('m1', 'c1', 'важное')]);
    setPinnedMessages('c1', [{ message_id: 'm1' }]);
    const view = makeView({});
    expect(view.shownPins.map((p) => p.message?.text)).toEqual(['важное']);
  });

  it('a tap jumps to the shown pin and moves the bar on, round the list', async () => {
    setPinnedMessages('c1', [{ message_id: 'm1' }, { message_id: 'm2' }]);
    const view = makeView({});
    const jumped: string[] = [];
    const jump = async (id: string) => void jumped.push(id);
    await view.tapPin(jump);
    await view.tapPin(jump);
    await view.tapPin(jump);
    expect(jumped).toEqual(['m1', 'm2', 'm1']);
    expect(view.pinIndex).toBe(1);
  });
});
