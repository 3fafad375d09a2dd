// Hex and HSV conversions of the colour picker.

export interface Hsv {
  readonly h: number;
  readonly s: number;
  readonly v: number;
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

/** "#rrggbb" lower-cased; "#rgb" doubled; anything else the fallback. */
export function normalizeHexColor(text: unknown, fallback = '#ffffff'): string {
  if (typeof text !== 'string') return fallback;
  const t = text.trim();
  if (/^#[0-9a-fA-F]{6}$/.test(t)) return t.toLowerCase();
  if (/^#[0-9a-fA-F]{3}$/.test(t)) return `#${[...t.slice(1)].map((c) => c + c).join('')}`.toLowerCase();
  return fallback;
}

export function hsvToHex({ h, s, v }: Hsv): string {
  let hue = h % 360;
  if (hue < 0) hue += 360;
  const sat = clamp(s, 0, 100) / 100;
  const val = clamp(v, 0, 100) / 100;
  const c = val * sat;
  const x = c * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = val - c;
  const [r, g, b] =
    hue < 60 ? [c, x, 0] : hue < 120 ? [x, c, 0] : hue < 180 ? [0, c, x] : hue < 240 ? [0, x, c] : hue < 300 ? [x, 0, c] : [c, 0, x];
  return `#${[r, g, b].map((n) => clamp(Math.round((n + m) * 255), 0, 255).toString(16).padStart(2, '0')).join('')}`;
}

export function hexToHsv(color: unknown): Hsv {
  const hex = normalizeHexColor(color, '');
  if (hex === '') return { h: 0, s: 0, v: 100 };
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const delta = max - Math.min(r, g, b);
  let h = 0;
  if (delta !== 0) {
    if (max === r) h = 60 * (((g - b) / delta) % 6);
    else if (max === g) h = 60 * ((b - r) / delta + 2);
    else h = 60 * ((r - g) / delta + 4);
  }
  if (h < 0) h += 360;
  return { h, s: max === 0 ? 0 : (delta / max) * 100, v: max * 100 };
}
