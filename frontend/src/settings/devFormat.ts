// The figures of the developer page: sizes in MB, shares, latencies and uptime.

const positive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

export function mbText(mb: unknown): string {
  if (!positive(mb)) return '0 MB';
  return mb >= 1024 ? `${(mb / 1024).toFixed(1)} GB` : `${mb.toFixed(1)} MB`;
}

/** "512.0 MB (25.0%)" and the total line under it. */
export function shareText(usedMb: unknown, totalMb: unknown): { used: string; total: string } {
  const used = positive(usedMb) ? usedMb : 0;
  const percent = positive(totalMb) ? ((used / totalMb) * 100).toFixed(1) : '0.0';
  return { used: `${mbText(usedMb)} (${percent}%)`, total: `из ${mbText(totalMb)}` };
}

export function latencyText(ms: unknown): string {
  if (!positive(ms)) return '0 ms';
  return ms >= 10 ? `${Math.round(ms)} ms` : `${ms.toFixed(1)} ms`;
}

export function uptimeText(seconds: unknown): string {
  if (!positive(seconds)) return '0 мин';
  const days = Math.floor(seconds / 86400);
  const hours = Math.floor((seconds % 86400) / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  if (days > 0) return `${days} д ${hours} ч`;
  if (hours > 0) return `${hours} ч ${minutes} мин`;
  return `${minutes} мин`;
}

/** A statistics field as a number: text numbers read, anything else none. */
export function statNumber(v: unknown): number | undefined {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isFinite(n) ? n : undefined;
}
