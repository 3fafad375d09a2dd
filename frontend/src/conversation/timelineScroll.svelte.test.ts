// @vitest-environment jsdom
// The chat list's position: a reader at the end stays there, older pages come near the top, and a jump scrolls
// to the message and highlights it for a moment.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TimelineScroll, type JumpTarget, type TimelineScrollHost } from './timelineScroll.svelte';

/** A list box of the given heights; jsdom lays nothing out. */
function listBox(scrollHeight: number, clientHeight = 500, scrollTop = 0): HTMLDivElement {
  const el = document.createElement('div');
  el.appendChild(document.createElement('div'));
  Object.defineProperty(el, 'scrollHeight', { configurable: true, get: () => scrollHeight });
  Object.defineProperty(el, 'clientHeight', { configurable: true, get: () => clientHeight });
  let top = scrollTop;
  Object.defineProperty(el, 'scrollTop', { configurable: true, get: () => top, set: (v: number) => (top = Math.min(v, scrollHeight - clientHeight)) });
  return el;
}

let cleanup: (() => void) | null = null;
afterEach(() => {
  cleanup?.();
  cleanup = null;
  vi.useRealTimers();
});

function makeScroll(host: Partial<TimelineScrollHost> = {}): TimelineScroll {
  let scroll!: TimelineScroll;
  cleanup = $effect.root(() => {
    scroll = new TimelineScroll({
      searchOpen: () => false,
      initialLoading: () => false,
      mayLoadOlder: () => false,
      loadOlder: async () => undefined,
      ...host,
    });
  });
  return scroll;
}

describe('following the end', () => {
  it.each([
    { name: 'a reader who comes back near the end follows it again', start: false, top: 1000, next: 1450, stuck: true },
    { name: 'content grown below a reader at the end keeps them there', start: true, top: 1500, next: 1500, grownBy: 300, stuck: true },
    { name: 'a move up leaves the end', start: true, top: 1500, next: 900, stuck: false },
  ])('$name', ({ start, top, next, grownBy = 0, stuck }) => {
    const scroll = makeScroll();
    const el = listBox(2000 + grownBy, 500, top);
    scroll.scroller = el;
    scroll.stickToBottom = start;
    scroll.onScroll();
    el.scrollTop = next;
    scroll.onScroll();
    expect(scroll.stickToBottom).toBe(stuck);
  });

  it('brings the list to its end unless the reader left it or a search shows', async () => {
    let searching = false;
    const scroll = makeScroll({ searchOpen: () => searching });
    const el = listBox(2000, 500, 100);
    scroll.scroller = el;
    scroll.stickToBottom = false;
    await scroll.toBottom();
    expect(el.scrollTop).toBe(100);
    await scroll.toBottom(true);
    expect(el.scrollTop).toBe(1500);

    el.scrollTop = 100;
    searching = true;
    await scroll.toBottom(true);
    expect(el.scrollTop).toBe(100);
  });
});

describe('older pages', () => {
  it('asks page after page while the list rests near its top, and not before the first page is in', async () => {
    let pages = 0;
    let allowed = false;
    const loadOlder = vi.fn(async () => void (pages += 1));
    const scroll = makeScroll({ mayLoadOlder: () => allowed && pages < 3, loadOlder });
    scroll.scroller = listBox(2000, 500, 100);
    scroll.onScroll();
    expect(loadOlder).not.toHaveBeenCalled();

    allowed = true;
    scroll.onScroll();
    await vi.waitFor(() => expect(pages).toBe(3));
    expect(loadOlder).toHaveBeenCalledTimes(3);
  });

  it('asks nothing far from the top', async () => {
    const loadOlder = vi.fn(async () => undefined);
    const scroll = makeScroll({ mayLoadOlder: () => true, loadOlder });
    scroll.scroller = listBox(2000, 500, 600);
    await scroll.checkEdges();
    expect(loadOlder).not.toHaveBeenCalled();
  });
});

describe('jumping to a message', () => {
  function target(over: Partial<JumpTarget> = {}) {
    const row = document.createElement('div');
    row.scrollIntoView = vi.fn();
    const t = {
      chatId: () => 'c1',
      isLoaded: () => true,
      ensureLoaded: vi.fn(async () => true),
      rowKey: (id: string) => `row-${id}`,
      isDrawn: () => true,
      reveal: vi.fn(async () => row),
      notLoaded: vi.fn(),
      reportError: vi.fn(),
      ...over,
    };
    return { t, row };
  }

  it.each([
    { name: 'a drawn message is scrolled to smoothly', drawn: true, behavior: 'smooth' },
    { name: 'one further away is jumped to', drawn: false, behavior: 'auto' },
  ])('$name, highlighted for a second', async ({ drawn, behavior }) => {
    vi.useFakeTimers();
    const scroll = makeScroll();
    const { t, row } = target({ isDrawn: () => drawn });
    await scroll.jumpTo('m7', t);
    expect(t.reveal).toHaveBeenCalledWith('row-m7');
    expect(row.scrollIntoView).toHaveBeenCalledWith({ block: 'center', behavior });
    expect(scroll.stickToBottom).toBe(false);
    expect(scroll.highlightId).toBe('m7');
    vi.advanceTimersByTime(1000);
    expect(scroll.highlightId).toBe('');
  });

  it('loads a message not in the list first, and says so when the server has none', async () => {
    const scroll = makeScroll();
    const { t } = target({ isLoaded: () => false, ensureLoaded: vi.fn(async () => false) });
    await scroll.jumpTo('m9', t);
    expect(t.ensureLoaded).toHaveBeenCalledWith('c1', 'm9');
    expect(t.notLoaded).toHaveBeenCalled();
    expect(t.reveal).not.toHaveBeenCalled();
    expect(scroll.stickToBottom).toBe(true);
  });

  it('drops the jump when the chat changed while the message loaded', async () => {
    let chat = 'c1';
    const scroll = makeScroll();
    const { t } = target({
      chatId: () => chat,
      isLoaded: () => false,
      ensureLoaded: vi.fn(async () => ((chat = 'c2'), true)),
    });
    await scroll.jumpTo('m9', t);
    expect(t.reveal).not.toHaveBeenCalled();
    expect(t.notLoaded).not.toHaveBeenCalled();
  });
});
