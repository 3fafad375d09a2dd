// Byte counts of the local storage page: Russian units, two decimals below ten, one from ten on.

const UNITS: ReadonlyArray<readonly [number, string]> = [
  [1024 ** 3, 'ГБ'],
  [1024 ** 2, 'МБ'],
  [1024, 'КБ'],
];

export function formatStorageBytes(value: unknown): string {
  const n = typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
  for (const [size, unit] of UNITS) {
    if (n >= size) {
      const scaled = n / size;
      return `${scaled.toFixed(scaled >= 10 ? 1 : 2)} ${unit}`;
    }
  }
  return `${Math.round(n)} Б`;
}

export interface StorageUsage {
  readonly total_bytes: number;
  readonly media_bytes: number;
  readonly local_data_bytes: number;
  readonly files_count: number;
}

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

/** Missing or mistyped figures count as 0. */
export function readStorageUsage(value: unknown): StorageUsage {
  const r = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  return {
    total_bytes: count(r.total_bytes),
    media_bytes: count(r.media_bytes),
    local_data_bytes: count(r.local_data_bytes),
    files_count: count(r.files_count),
  };
}
