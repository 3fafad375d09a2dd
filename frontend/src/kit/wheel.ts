// Index arithmetic of the scroll wheel: 40 px rows, hard ends.

export const WHEEL_ROW = 40;
export const WHEEL_VISIBLE = 3;

export function clampWheelIndex(index: number, count: number): number {
  if (count <= 0 || !Number.isFinite(index)) return 0;
  return Math.min(count - 1, Math.max(0, Math.round(index)));
}

export function wheelIndexAt(scrollTop: number, count: number): number {
  return clampWheelIndex(scrollTop / WHEEL_ROW, count);
}
