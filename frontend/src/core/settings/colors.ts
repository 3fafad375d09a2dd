// Hex colour arithmetic shared by the profile looks.

export function isHexColor(value: unknown): value is string {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value);
}

export function parseHexColor(value: unknown): [number, number, number] | null {
  if (typeof value !== 'string') return null;
  const m = /^#([0-9a-fA-F]{6})$/.exec(value.trim());
  if (!m) return null;
  return [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16)) as [number, number, number];
}

const hex2 = (n: number) => Math.round(n).toString(16).padStart(2, '0');

export function mixHexColors(a: string, b: string, percent: number): string {
  const from = parseHexColor(a);
  const to = parseHexColor(b);
  if (!from || !to) return a;
  const s = Math.min(100, Math.max(0, percent)) / 100;
  return `#${from.map((c, i) => hex2(c + (to[i] - c) * s)).join('')}`;
}

export function hexToRgba(color: string, alpha: number): string {
  const rgb = parseHexColor(color) ?? [255, 255, 255];
  return `rgba(${rgb[0]}, ${rgb[1]}, ${rgb[2]}, ${alpha})`;
}

/** HSL to RGB as CSS Color 4 defines it. */
export function hslToHex(hue: number, saturation: number, lightness: number): string {
  const s = saturation / 100;
  const l = lightness / 100;
  const f = (n: number) => {
    const k = (n + hue / 30) % 12;
    return l - s * Math.min(l, 1 - l) * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return `#${[f(0), f(8), f(4)].map((v) => hex2(255 * v)).join('')}`;
}
