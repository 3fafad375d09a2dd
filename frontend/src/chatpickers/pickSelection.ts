// Picking several rows: a long press on a row's check zone starts multi-select; the click that ends the press is swallowed.
export const PICK_LONG_PRESS_MS = 420;

export interface PickState {
  readonly ids: readonly string[];
  readonly multi: boolean;
  /** Set by a long press, so the click that ends it changes nothing. */
  readonly mark: boolean;
}

export const EMPTY_PICK: PickState = { ids: [], multi: false, mark: false };

export const multiShown = (s: PickState) => s.multi || s.ids.length > 0;

export function pickByLongPress(s: PickState, id: string): PickState {
  return { ids: s.ids.includes(id) ? s.ids : [...s.ids, id], multi: true, mark: true };
}

export function pickByClick(s: PickState, id: string): PickState {
  if (s.mark) return { ...s, mark: false };
  if (!multiShown(s)) return { ...s, ids: [id] };
  const ids = s.ids.includes(id) ? s.ids.filter((x) => x !== id) : [...s.ids, id];
  return { ids, multi: ids.length > 0, mark: false };
}

/** A click on the check zone counts only while multi-select is shown. */
export const pickByCheckZone = (s: PickState, id: string) => (multiShown(s) ? pickByClick(s, id) : s);

/** The press timer of one check zone at a time. */
export function createPressTimer(onFire: (id: string) => void, ms = PICK_LONG_PRESS_MS) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    start(id: string, event: PointerEvent): void {
      if (event.pointerType === 'mouse' && event.button !== 0) return;
      stop();
      timer = setTimeout(() => ((timer = null), onFire(id)), ms);
    },
    stop,
  };
}
