// The two byte formats shown to the user: download progress counts up to megabytes, file sizes up to gigabytes.

const KB = 1024;
const MB = 1024 ** 2;
const GB = 1024 ** 3;

/** "512 B", "1.5 KB", "12.0 MB": the update download's progress. */
export function formatBytesUpToMb(n: number | null | undefined): string {
  if (!n || !Number.isFinite(n) || n <= 0) return '0 B';
  if (n < KB) return `${n} B`;
  if (n < MB) return `${(n / KB).toFixed(1)} KB`;
  return `${(n / MB).toFixed(1)} MB`;
}

/** As above, with "3.0 GB" from a gigabyte on: sizes of files and of the storage. */
export function formatBytesUpToGb(n: number): string {
  if (Number.isFinite(n) && n >= GB) return `${(n / GB).toFixed(1)} GB`;
  return formatBytesUpToMb(n);
}
