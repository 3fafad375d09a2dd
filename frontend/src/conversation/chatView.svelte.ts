// What the chat's list shows of the message store: the chat's own messages or one thread, secret texts in plain,
// the saved chat narrowed to one tag, search results, and the pins.
import { fromStore } from 'svelte/store';
import { chats, pinLog } from '../core/chats';
import { messagesByChat, pinnedMessagesByChat } from '../core/messages';
import type { ChatMessage, ChatSummary } from '../core/model';
import { savedTags } from '../chatlist';
import { coalesced } from '../kit';
import { searchNotice, searchResults } from './chatSearch';
import { nextPinIndex } from './pinnedBar';
import { decryptionKey } from './secretChat';
import { SecretTexts } from './secretTexts.svelte';
import { buildTimeline, keepUnchangedItems, type TimelineItem } from './timeline';

export interface ChatViewHost {
  chatId(): string;
  threadRootId(): string;
  summary(): ChatSummary | null;
  chatType(): string;
  userId(): string;
  peerId(): string;
}

export class ChatView {
  #host: ChatViewHost;
  // The lists derived from the one message store, as it stands at each frame: a burst of incoming messages lays
  // the list out once a frame, not once a message.
  #framed = fromStore(coalesced(messagesByChat, {}, 0));
  #framedChats = fromStore(coalesced(chats, [], 0));
  #store = fromStore(messagesByChat);
  #pinLog = fromStore(pinLog);
  #pins = fromStore(pinnedMessagesByChat);
  #tags = fromStore(savedTags);
  /** One vote or edit redraws its own bubble, not every bubble of the chat. */
  #lastTimeline: TimelineItem[] = [];

  searchOpen = $state(false);
  searchQuery = $state('');
  /** The saved chat narrowed to one tag. */
  tagFilter = $state<string | null>(null);
  /** The pin the pinned bar shows. */
  pinIndex = $state(0);
  readonly secretTexts: SecretTexts;

  readonly all = $derived.by(() => this.#framed.current[this.#host.chatId()] ?? []);
  // What the lists need of the chat, as plain values: the chat's record changes with every message it gets.
  readonly #discussionChannelId = $derived.by(() => String((this.#host.summary()?.discussion_channel as { id?: unknown } | undefined)?.id ?? ''));
  readonly #discussionGroup = $derived.by(() => this.#host.chatType() === 'group' && Boolean(this.#host.summary()?.discussion_channel));
  readonly filtered = $derived.by((): readonly ChatMessage[] => {
    const rootId = this.#host.threadRootId();
    const all = this.all;
    if (rootId) {
      const thread = all.filter((m) => m.id === rootId || m.comment_root_id === rootId);
      if (thread.some((m) => m.id === rootId)) return thread;
      // The post itself lives in the channel: shown from there when loaded.
      const channelId = this.#discussionChannelId;
      const root = channelId ? this.#store.current[channelId]?.find((m) => m.id === rootId) : undefined;
      return root ? [root, ...thread] : thread;
    }
    return this.#discussionGroup ? all : all.filter((m) => !m.comment_root_id);
  });
  readonly displayed = $derived.by(() => {
    let list = this.filtered;
    const plain = this.secretTexts.plain;
    if (plain.size > 0) list = list.map((m) => (plain.has(m.id) ? { ...m, text: plain.get(m.id) } : m));
    const filter = this.tagFilter;
    if (filter && this.#host.chatType() === 'saved') list = list.filter((m) => this.#tags.current.messageTags[m.id] === filter);
    return list;
  });
  readonly byId = $derived.by(() => new Map(this.displayed.map((m) => [m.id, m])));
  readonly results = $derived.by(() => (this.searchOpen ? searchResults(this.displayed, this.searchQuery) : []));
  readonly searching = $derived.by(() => this.searchOpen && this.searchQuery.trim() !== '');
  readonly searchText = $derived.by(() => searchNotice(this.searchOpen, this.searchQuery, this.results.length));
  readonly timeline = $derived.by(() => {
    const host = this.#host;
    const searching = this.searching;
    const pinLog = searching ? [] : (this.#pinLog.current[host.chatId()] ?? []);
    const built = buildTimeline(searching ? this.results : this.displayed, pinLog, host.chatType(), new Date(), host.userId());
    return (this.#lastTimeline = keepUnchangedItems(this.#lastTimeline, built));
  });
  readonly pins = $derived.by(() => this.#pins.current[this.#host.chatId()] ?? []);
  /** A pin answered without its message shows the loaded copy. */
  readonly shownPins = $derived.by(() =>
    this.pins.map((p) => (p.message ? p : { ...p, message: this.byId.get(p.message_id) ?? this.all.find((m) => m.id === p.message_id) })),
  );
  /** The chat list's copy of the chat, as it follows realtime changes. */
  readonly listed = $derived.by(() => this.#framedChats.current.find((s) => s.chat.id === this.#host.chatId()));
  readonly tagFilterLabel = $derived.by(() => {
    const filter = this.tagFilter;
    return this.#host.chatType() === 'saved' && filter ? (this.#tags.current.tags.find((t) => t.id === filter)?.label ?? null) : null;
  });

  constructor(host: ChatViewHost) {
    this.#host = host;
    $effect(() => {
      if (this.pinIndex >= this.pins.length && this.pinIndex !== 0) this.pinIndex = 0;
    });
    this.secretTexts = new SecretTexts(
      () => (host.chatType() === 'secret' ? decryptionKey(host.chatId(), host.summary(), this.filtered) : ''),
      () => ({ summary: host.summary(), ownId: host.userId(), peerId: host.peerId(), messages: this.filtered }),
    );
  }

  /** The last message the store holds for the chat, whatever the list shows. */
  lastStored(): ChatMessage | undefined {
    const list = this.#store.current[this.#host.chatId()] ?? [];
    return list[list.length - 1];
  }

  /** The pinned bar tapped: its message is jumped to, and the bar moves on to the next pin, round the list. */
  async tapPin(jump: (messageId: string) => Promise<void>): Promise<void> {
    const pins = this.pins;
    if (pins.length === 0) return;
    const at = Math.min(this.pinIndex, pins.length - 1);
    await jump(pins[at].message_id);
    if (this.pins.length > 1) this.pinIndex = nextPinIndex(at, this.pins.length);
  }

  /** Another chat opens unfiltered, without a search, at its first pin. */
  reset(): void {
    this.pinIndex = 0;
    this.tagFilter = null;
    this.searchOpen = false;
    this.searchQuery = '';
  }
}
