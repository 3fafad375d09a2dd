// Small helpers of the recorders and uploads: the circle recorder's format, bytes for upload_file, time limits.

const VIDEO_NOTE_MIMES = ['video/webm;codecs=vp8,opus', 'video/webm;codecs=vp9,opus', 'video/webm', 'video/mp4'] as const;

export function videoNoteRecorderMime(): string {
  const recorder = typeof MediaRecorder === 'undefined' ? undefined : MediaRecorder;
  return VIDEO_NOTE_MIMES.find((mime) => recorder?.isTypeSupported?.(mime)) ?? 'video/webm';
}

/** The blob's bytes as a list of integers 0 to 255, the form upload_file takes. */
export async function blobToByteArray(blob: Blob): Promise<number[]> {
  return Array.from(new Uint8Array(await blob.arrayBuffer()));
}

/** Settles like the promise, or fails with the text when the time passes first; the timer is always cleared. */
export function withTimeout<T>(promise: Promise<T>, ms: number, text: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(text)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}
