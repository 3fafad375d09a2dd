// Reading a desktop sign-in token from a scanned QR text, and the fallback decoder over camera frames.
import jsQR from 'jsqr';

const TOKEN_PARAM = /[?&]token=([0-9a-f]+)/i;
const BARE_TOKEN = /^[0-9a-f]{32,}$/i;

/** The token of the desktop's code ("…?token=<hex>"), of any link carrying it so, or a bare hex token of 32+ digits. */
export function parseQrLoginToken(text: string): string | null {
  const value = text.trim();
  if (!value) return null;
  const param = TOKEN_PARAM.exec(value);
  if (param) return param[1];
  return BARE_TOKEN.test(value) ? value : null;
}

export const FALLBACK_MAX_SIDE = 960;
export const FALLBACK_INTERVAL_MS = 180;

/** The decode size of a frame: the longer side at most 960 px, small frames never enlarged. */
export function fallbackSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, FALLBACK_MAX_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** The QR text in RGBA pixels, trying the normal and the inverted image. */
export function decodeQrPixels(pixels: Uint8ClampedArray, width: number, height: number): string | null {
  return jsQR(pixels, width, height, { inversionAttempts: 'attemptBoth' })?.data ?? null;
}

/** One reusable canvas that scales a video frame down and decodes it. */
export function createFrameDecoder() {
  let canvas: HTMLCanvasElement | null = null;
  let context: CanvasRenderingContext2D | null = null;
  return (video: HTMLVideoElement): string | null => {
    if (video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA || !video.videoWidth || !video.videoHeight) return null;
    const size = fallbackSize(video.videoWidth, video.videoHeight);
    canvas ??= document.createElement('canvas');
    if (!context || canvas.width !== size.width || canvas.height !== size.height) {
      canvas.width = size.width;
      canvas.height = size.height;
      context = canvas.getContext('2d', { willReadFrequently: true });
    }
    if (!context) return null;
    context.drawImage(video, 0, 0, size.width, size.height);
    return decodeQrPixels(context.getImageData(0, 0, size.width, size.height).data, size.width, size.height);
  };
}

/**
 * The start/stop bookkeeping of a scanner: every stop moves the generation on, so a camera or frame
 * that answers for an earlier start is recognised as stale.
 */
export function scannerGenerations() {
  let generation = 0;
  return {
    begin: () => ++generation,
    stop: () => void ++generation,
    isCurrent: (g: number) => g === generation,
  };
}
