// Which rows of a long list lie near the viewport: only those are drawn, the rest is kept as padding.
export const OVERSCAN_ROWS = 8;

export interface RowWindow {
  readonly start: number;
  readonly end: number;
  readonly padTop: number;
  readonly padBottom: number;
}

/** The slice [start, end) of `count` rows of `rowHeight` px seen through a viewport; `offset` is where the list starts in the scroller. */
export function rowWindow(count: number, rowHeight: number, scrollTop: number, viewport: number, offset = 0): RowWindow {
  const h = Math.max(1, rowHeight);
  const top = Math.max(0, scrollTop - offset);
  const start = Math.min(count, Math.max(0, Math.floor(top / h) - OVERSCAN_ROWS));
  const end = Math.min(count, Math.max(start, Math.ceil((top + Math.max(0, viewport)) / h) + OVERSCAN_ROWS));
  return { start, end, padTop: start * h, padBottom: (count - end) * h };
}
