// Where the chat's list stands: kept at its end while the reader is there, older pages asked for near the top,
// and jumps to a message with its short highlight.
import { tick } from 'svelte';

const STICK_PX = 80;
const OLDER_TRIGGER_PX = 250;
const SETTLE_MS = 72;
const HIGHLIGHT_MS = 1000;

export interface TimelineScrollHost {
  /** Searching shows found messages from the top: nothing pins the list to its end meanwhile. */
  searchOpen(): boolean;
  /** The first page is still being laid out: each change of the list's height brings it to its end again. */
  initialLoading(): boolean;
  /** Whether a page of older messages may be asked for now. */
  mayLoadOlder(): boolean;
  loadOlder(): Promise<void>;
}

/** What a jump needs of the chat and of the drawn list. */
export interface JumpTarget {
  chatId(): string;
  isLoaded(messageId: string): boolean;
  /** Brings the message into the loaded history; false when the server has none. */
  ensureLoaded(chatId: string, messageId: string): Promise<boolean>;
  /** The list's key of the message's row, once it is in the list. */
  rowKey(messageId: string): string | undefined;
  isDrawn(rowKey: string): boolean;
  reveal(rowKey: string): Promise<HTMLElement | null>;
  notLoaded(): void;
  reportError(error: unknown): void;
}

export const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));

export class TimelineScroll {
  scroller = $state<HTMLDivElement | undefined>();
  stickToBottom = $state(true);
  highlightId = $state('');

  #host: TimelineScrollHost;
  /** Where the list stood at the last scroll event or when it was last kept at its end. */
  #lastScrollTop = 0;
  #endFrame = 0;
  #settler: ResizeObserver | null = null;
  #settleTimer: ReturnType<typeof setTimeout> | null = null;
  #highlightTimer: ReturnType<typeof setTimeout> | null = null;
  #edgeBusy = false;

  constructor(host: TimelineScrollHost) {
    this.#host = host;
    // A list kept at its end stays there as its height changes: items drawn as they come near the viewport learn
    // their true heights then; and as its own box changes when something above it (the call panel, a banner)
    // appears, grows or goes away, or the window is resized, as Chromium keeps scrollTop.
    $effect(() => {
      const scroller = this.scroller;
      const body = scroller?.firstElementChild;
      if (!scroller || !body || typeof ResizeObserver === 'undefined') return;
      const endKeeper = new ResizeObserver(() => this.keepEnd());
      endKeeper.observe(body);
      endKeeper.observe(scroller);
      return () => endKeeper.disconnect();
    });
  }

  #pinToEnd(el: HTMLElement): void {
    el.scrollTop = el.scrollHeight;
    this.#lastScrollTop = el.scrollTop;
  }

  async toBottom(forced = false): Promise<void> {
    await tick();
    if (!this.scroller || this.#host.searchOpen() || !(forced || this.stickToBottom)) return;
    this.#pinToEnd(this.scroller);
  }

  /** A reader at the end (and not searching) stays there. */
  keepEnd(): void {
    if (this.scroller && this.stickToBottom && !this.#host.searchOpen()) this.#pinToEnd(this.scroller);
  }

  /** Messages coming in keep a reader at the end once a frame, however many came: reading the list's height lays
   * it out, and a burst of messages laid it out once per message. The frame's callbacks run before it is drawn. */
  keepEndThisFrame(): void {
    if (this.#endFrame !== 0) return;
    this.#endFrame = requestAnimationFrame(() => {
      this.#endFrame = 0;
      this.keepEnd();
    });
  }

  /** While the first page lays out, the list goes to its end once its height has rested a moment. */
  startSettling(): void {
    this.stopSettling();
    const scroller = this.scroller;
    if (!scroller || typeof ResizeObserver === 'undefined') return;
    this.#settler = new ResizeObserver(() => {
      if (!this.#host.initialLoading() || !this.stickToBottom) return;
      if (this.#settleTimer !== null) clearTimeout(this.#settleTimer);
      this.#settleTimer = setTimeout(() => void this.toBottom(true), SETTLE_MS);
    });
    this.#settler.observe(scroller.firstElementChild ?? scroller);
  }

  stopSettling(): void {
    this.#settler?.disconnect();
    this.#settler = null;
    if (this.#settleTimer !== null) clearTimeout(this.#settleTimer);
    this.#settleTimer = null;
  }

  /** Brings a freshly loaded list to its end, again after the next frame's layout; false once `stale`. */
  async settle(stale: () => boolean): Promise<boolean> {
    await tick();
    if (stale()) return false;
    await this.toBottom(true);
    await nextFrame();
    if (stale()) return false;
    await this.toBottom(true);
    return !stale();
  }

  onScroll(): void {
    const scroller = this.scroller;
    if (!scroller) return;
    const top = scroller.scrollTop;
    const fromBottom = scroller.scrollHeight - top - scroller.clientHeight;
    // A scroll event is read after the frame's DOM changes: content that grew below a reader at the end reads as
    // distance from it, but only a move up from where the list last stood leaves the end.
    if (fromBottom < STICK_PX) this.stickToBottom = true;
    else if (top < this.#lastScrollTop - 1) this.stickToBottom = false;
    this.#lastScrollTop = top;
    // The message menu stays open: its backdrop keeps the reader from scrolling, so what scrolls under it is the
    // list following a message that came in, and the menu acts on the message it was opened for.
    void this.checkEdges();
  }

  /** Near the top of the loaded history: ask for older messages. Runs again after each page, since a list
   * resting at its edge raises no further scroll events. */
  async checkEdges(): Promise<void> {
    const scroller = this.scroller;
    if (!scroller || this.#edgeBusy || !this.#host.mayLoadOlder()) return;
    if (scroller.scrollTop >= OLDER_TRIGGER_PX) return;
    this.#edgeBusy = true;
    try {
      await this.#host.loadOlder();
    } finally {
      this.#edgeBusy = false;
    }
    await tick();
    void this.checkEdges();
  }

  /** A message already drawn is scrolled to; one further away is jumped to. */
  async jumpTo(messageId: string, target: JumpTarget): Promise<void> {
    if (messageId === '') return;
    const id = target.chatId();
    if (!target.isLoaded(messageId)) {
      try {
        const found = await target.ensureLoaded(id, messageId);
        if (id !== target.chatId()) return;
        if (!found) {
          target.notLoaded();
          return;
        }
      } catch (error) {
        target.reportError(error);
        return;
      }
    }
    const key = target.rowKey(messageId);
    if (key === undefined) return;
    const near = target.isDrawn(key);
    this.stickToBottom = false;
    await tick();
    const el = await target.reveal(key);
    if (!el) return;
    el.scrollIntoView({ block: 'center', behavior: near ? 'smooth' : 'auto' });
    this.highlightId = messageId;
    if (this.#highlightTimer !== null) clearTimeout(this.#highlightTimer);
    this.#highlightTimer = setTimeout(() => (this.highlightId = ''), HIGHLIGHT_MS);
  }

  /** A chat opened afresh starts at its end, with nothing highlighted. */
  reset(): void {
    this.stickToBottom = true;
    this.highlightId = '';
  }

  destroy(): void {
    cancelAnimationFrame(this.#endFrame);
    this.stopSettling();
    if (this.#highlightTimer !== null) clearTimeout(this.#highlightTimer);
  }
}
