// The open chat's loading: its record, members, roles and pins, the first page of messages and older pages,
// each answer dropped once another chat (or a newer load of the same one) has taken over.
import type { ChatRole } from '../core/chats';
import type { PinnedMessage } from '../core/messages';
import type { ChatMember, ChatSummary } from '../core/model';
import { createBackoff, type Backoff, type BackoffOptions } from '../core/platform';

// After a failed older page the next one waits, 1 s doubling up to 30 s, as the realtime link does: a reader held at
// the top would otherwise ask again at once, over and over, while the server is down.
const OLDER_FIRST_PAUSE_MS = 1_000;
const OLDER_MAX_PAUSE_MS = 30_000;

export interface ChatLoadDeps {
  /** The chat the screen shows now. */
  chatId(): string;
  currentUserId(): string;
  /** How many messages of the chat the store holds. */
  storedCount(chatId: string): number;
  /** The list as drawn: how many messages, and when the oldest was sent. */
  shownCount(): number;
  oldestShownAt(): string;
  findChat(chatId: string): ChatSummary | undefined;
  getChat(chatId: string): Promise<ChatSummary | null>;
  /** Asks once more after a chat left the list; only its failure matters. */
  probeChat(chatId: string): Promise<unknown>;
  listRoles(chatId: string): Promise<ChatRole[]>;
  listPins(chatId: string): Promise<PinnedMessage[]>;
  setPins(chatId: string, pins: readonly PinnedMessage[]): void;
  upsertChat(summary: ChatSummary): void;
  applyCallPresence(summary: ChatSummary): void;
  loadMessages(chatId: string): Promise<void>;
  loadOlderMessages(chatId: string, before: string): Promise<number>;
  /** The list: laid out to its end as the first page comes in; asks for an older page when it rests near its top. */
  scroll: {
    startSettling(): void;
    stopSettling(): void;
    settle(stale: () => boolean): Promise<boolean>;
    toBottom(forced?: boolean): Promise<void>;
    checkEdges(): Promise<void>;
  };
  /** The clock of the pauses between failed older pages; the page's own timers when left out. */
  olderTimers?: Pick<BackoffOptions, 'setTimer' | 'clearTimer' | 'random'>;
  afterTick(): Promise<void>;
  markRead(): void;
  isBannedError(error: unknown): boolean;
  isNetworkError(error: unknown): boolean;
  /** The server will not show this chat's history to the user (refused, or no such chat for them). */
  isRefusedError(error: unknown): boolean;
  bannedToast(chatType: string): void;
  reportError(error: unknown): void;
}

export class ChatLoad {
  summary = $state<ChatSummary | null>(null);
  members = $state<readonly ChatMember[]>([]);
  roles = $state<readonly ChatRole[]>([]);
  isBanned = $state(false);
  initialLoading = $state(true);
  initialLoaded = $state(false);
  loadingOlder = $state(false);
  /** When the oldest message shown was sent as paging back found nothing older; empty while there may be more. */
  #endAt = '';
  /** How many messages the list showed when it last followed them. */
  knownCount = 0;

  #deps: ChatLoadDeps;
  #token = 0;
  #seenInList = '';
  /** Raised by every chat opened and by closing: an older page still out then belongs to no one. */
  #olderToken = 0;
  #olderRetry: Backoff;
  /** The last older page failed: the next try waits for the pause, and a further failure doubles it. */
  #olderFailing = false;
  #olderPaused = false;
  /** The server refused this chat's history: no more older pages until the chat is opened again. */
  #olderRefused = false;

  constructor(deps: ChatLoadDeps) {
    this.#deps = deps;
    this.#olderRetry = createBackoff({
      ...deps.olderTimers,
      firstMs: OLDER_FIRST_PAUSE_MS,
      maxMs: OLDER_MAX_PAUSE_MS,
      // A list resting at its top raises no scroll event: the pause's end asks it to look again.
      pass: () => {
        this.#olderPaused = false;
        void deps.scroll.checkEdges();
      },
    });
  }

  #isStale(id: string, token: number): boolean {
    return id !== this.#deps.chatId() || token !== this.#token;
  }

  /** The user is out of the chat: its notice shows, and its members no longer count them. */
  #markBanned(): void {
    this.isBanned = true;
    const me = this.#deps.currentUserId();
    const isMe = (m: ChatMember) => m.user_id === me || m.user?.id === me;
    if (me === '' || !this.members.some(isMe)) return;
    this.members = this.members.filter((m) => !isMe(m));
    if (this.summary) this.summary = { ...this.summary, members: this.members };
  }

  #reportUnlessNetwork(error: unknown): void {
    if (!this.#deps.isNetworkError(error)) this.#deps.reportError(error);
  }

  #finishInitialLoading(): void {
    this.initialLoading = false;
    this.initialLoaded = true;
    this.knownCount = this.#deps.shownCount();
    this.#deps.scroll.stopSettling();
  }

  #resetLoadState(): void {
    this.initialLoading = true;
    this.initialLoaded = false;
    this.knownCount = 0;
  }

  /** The first page is in: what shows now is what the list follows from here on. */
  finishIfLoading(): void {
    if (this.initialLoading) this.#finishInitialLoading();
  }

  /** A chat opened in the screen: what is stored shows at once, the rest is asked for. */
  open(id: string): void {
    const deps = this.#deps;
    this.summary = deps.findChat(id) ?? null;
    this.members = this.summary?.members ?? [];
    this.roles = [];
    this.isBanned = false;
    const stored = deps.storedCount(id);
    if (stored > 0) {
      this.initialLoading = false;
      this.initialLoaded = true;
      this.knownCount = stored;
    } else this.#resetLoadState();
    this.#resetOlder();
    this.#endAt = '';
    this.#token += 1;
    void this.#loadSequence(id, this.#token);
  }

  async #loadSequence(id: string, token: number): Promise<void> {
    const deps = this.#deps;
    const stale = () => this.#isStale(id, token);
    const hadMessages = deps.storedCount(id) > 0;
    if (!hadMessages) deps.scroll.startSettling();
    let loadFailure: unknown = null;
    const loading = deps.loadMessages(id).catch((error: unknown) => {
      loadFailure = error ?? new Error('load failed');
    });
    let type = String(this.summary?.chat.type ?? '');
    try {
      const answer = await deps.getChat(id);
      if (stale()) return;
      if (answer) {
        this.summary = answer;
        deps.upsertChat(answer);
        this.members = answer.members ?? [];
        deps.applyCallPresence(answer);
        type = String(answer.chat.type ?? '');
        if (type !== 'direct') {
          const roles = await deps.listRoles(id);
          if (stale()) return;
          this.roles = roles;
        }
      }
    } catch (error) {
      if (stale()) return;
      if (deps.isBannedError(error)) {
        this.#markBanned();
        deps.bannedToast(type);
      } else this.#reportUnlessNetwork(error);
    }
    try {
      if (type === 'direct' || type === 'group' || type === 'channel') {
        try {
          const pins = await deps.listPins(id);
          if (stale()) return;
          deps.setPins(id, pins);
        } catch (error) {
          if (stale()) return;
          this.#reportUnlessNetwork(error);
        }
      } else deps.setPins(id, []);
      if (hadMessages) {
        await deps.afterTick();
        if (stale()) return;
        await deps.scroll.toBottom();
        if (stale()) return;
        this.#finishInitialLoading();
      } else {
        await loading;
        if (stale()) return;
        if (loadFailure) throw loadFailure;
        if (!(await deps.scroll.settle(stale))) return;
        this.#finishInitialLoading();
      }
      if (stale()) return;
      deps.markRead();
    } catch (error) {
      if (stale()) return;
      this.#reportUnlessNetwork(error);
      this.#finishInitialLoading();
    }
  }

  /** The chat's messages asked for again from the start (a refresh of the open chat). */
  async refresh(): Promise<void> {
    const deps = this.#deps;
    this.#token += 1;
    const token = this.#token;
    const id = deps.chatId();
    const stale = () => this.#isStale(id, token);
    this.#resetLoadState();
    deps.scroll.startSettling();
    try {
      await deps.loadMessages(id);
      if (stale()) return;
      deps.markRead();
      if (await deps.scroll.settle(stale)) this.#finishInitialLoading();
    } catch (error) {
      if (stale()) return;
      this.#reportUnlessNetwork(error);
      this.#finishInitialLoading();
    }
  }

  /** The chat's record, members and roles read again (a role or a member changed on the server). */
  async reload(): Promise<void> {
    const deps = this.#deps;
    const id = deps.chatId();
    const answer = await deps.getChat(id);
    if (id !== deps.chatId() || !answer) return;
    this.summary = answer;
    this.members = answer.members ?? [];
    deps.applyCallPresence(answer);
    const roles = await deps.listRoles(id).catch(() => []);
    if (id === deps.chatId()) this.roles = roles;
  }

  #resetOlder(): void {
    this.#olderToken += 1;
    this.#olderRetry.stop();
    this.#olderFailing = false;
    this.#olderPaused = false;
    this.#olderRefused = false;
    this.loadingOlder = false;
  }

  #olderFailed(error: unknown): void {
    if (this.#deps.isRefusedError(error)) {
      this.#olderRefused = true;
      this.#olderRetry.stop();
      return;
    }
    this.#olderPaused = true;
    if (this.#olderFailing) this.#olderRetry.settled(true);
    else this.#olderRetry.waiting();
    this.#olderFailing = true;
  }

  /** A page of older messages; the list keeps the message being read in its place as it lands above. */
  async loadOlder(): Promise<void> {
    const deps = this.#deps;
    this.loadingOlder = true;
    const token = this.#olderToken;
    const id = deps.chatId();
    const before = deps.oldestShownAt();
    try {
      const n = await deps.loadOlderMessages(id, before);
      if (token !== this.#olderToken || id !== deps.chatId()) return;
      this.#olderFailing = false;
      this.#olderRetry.settled(false);
      if (n === 0) this.#endAt = before;
      await deps.afterTick();
    } catch (error) {
      if (token !== this.#olderToken || id !== deps.chatId()) return;
      this.#olderFailed(error);
      this.#reportUnlessNetwork(error);
    } finally {
      if (token === this.#olderToken) this.loadingOlder = false;
    }
  }

  /** The start of the chat is shown; once the list starts later (a catch-up past a gap), there is more again. */
  get noMoreOlder(): boolean {
    return this.#endAt !== '' && this.#endAt === this.#deps.oldestShownAt();
  }

  get mayLoadOlder(): boolean {
    if (this.loadingOlder || this.#olderPaused || this.#olderRefused) return false;
    return this.initialLoaded && !this.noMoreOlder && this.#deps.shownCount() > 0;
  }

  /** The chat list's copy follows realtime changes; a chat that leaves the list while open is asked about once,
   * so a ban shows at once. */
  follow(id: string, stored: ChatSummary | undefined): void {
    if (stored) {
      this.#seenInList = id;
      const summary = this.summary;
      this.summary = summary ? { ...summary, ...stored, members: stored.members ?? summary.members } : stored;
      // A member who joined or was banned shows in the count of everyone who has the chat open.
      if (stored.members) this.members = stored.members;
      if (stored.is_banned === true) this.#markBanned();
      return;
    }
    if (this.#seenInList !== id) return;
    this.#seenInList = '';
    void this.#deps.probeChat(id).catch((error: unknown) => {
      if (id === this.#deps.chatId() && this.#deps.isBannedError(error)) this.#markBanned();
    });
  }

  /** Answers still under way are dropped. */
  close(): void {
    this.#token += 1;
    this.#resetOlder();
  }
}
