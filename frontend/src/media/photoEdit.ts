// A photo's edit (a square crop, freehand strokes, text labels) and its render into a 1080 × 1080 JPEG.
// The attachment editor and the full-screen viewer share it.

export const PALETTE = ['#ffffff', '#111827', '#ef4444', '#f97316', '#facc15', '#22c55e', '#38bdf8', '#6366f1', '#ec4899'] as const;
export const ERASER = '__eraser__';
export const OUTPUT_SIDE = 1080;
export const MIN_DRAG_CROP = 28;
export const MIN_SLIDER_CROP = 34;
/** Squared distance, in percent units, below which a moved point is not stored. */
export const STROKE_THINNING = 0.06;

export interface Point {
  readonly x: number;
  readonly y: number;
}
export interface DrawStroke {
  readonly color: string;
  readonly points: readonly Point[];
}
export interface TextLabel {
  readonly id: string;
  readonly x: number;
  readonly y: number;
  readonly text: string;
  readonly color: string;
}
export interface Crop {
  readonly cropX: number;
  readonly cropY: number;
  readonly cropSize: number;
}
export interface PhotoEdit extends Crop {
  readonly drawLines: readonly DrawStroke[];
  readonly labels?: readonly TextLabel[];
}

/** A file name for a photo made here: "photo-1700000000000.jpg". */
export const madePhotoName = (prefix: 'photo' | 'edited', at = Date.now()) => `${prefix}-${at}.jpg`;

export const DEFAULT_CROP: Crop = { cropX: 8, cropY: 8, cropSize: 84 };
export const defaultEdit = (): PhotoEdit => ({ ...DEFAULT_CROP, drawLines: [], labels: [] });

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export const isCropChanged = (c: Crop) =>
  c.cropX !== DEFAULT_CROP.cropX || c.cropY !== DEFAULT_CROP.cropY || c.cropSize !== DEFAULT_CROP.cropSize;
export const isEdited = (e: PhotoEdit) => e.drawLines.length > 0 || (e.labels?.length ?? 0) > 0 || isCropChanged(e);

/** Dragging the box moves it within the picture. */
export function movedCrop(start: Crop, dx: number, dy: number): Crop {
  const max = 100 - start.cropSize;
  return { cropSize: start.cropSize, cropX: clamp(start.cropX + dx, 0, max), cropY: clamp(start.cropY + dy, 0, max) };
}

/** Dragging the corner handle resizes the box, never below 28 % and never past the picture's edges. */
export function resizedCrop(start: Crop, dx: number, dy: number): Crop {
  const cropSize = clamp(start.cropSize + Math.max(dx, dy), MIN_DRAG_CROP, 100);
  const max = 100 - cropSize;
  return { cropSize, cropX: clamp(start.cropX, 0, max), cropY: clamp(start.cropY, 0, max) };
}

export const sliderCropSize = (value: number) => clamp(Math.round(value), MIN_SLIDER_CROP, 100);

/** A pointer position as percent of a box, each axis within 0..100. */
export function percentIn(rect: { left: number; top: number; width: number; height: number }, x: number, y: number): Point {
  if (rect.width <= 0 || rect.height <= 0) return { x: 0, y: 0 };
  return { x: clamp(((x - rect.left) / rect.width) * 100, 0, 100), y: clamp(((y - rect.top) / rect.height) * 100, 0, 100) };
}

/** Appends a point unless it lies too close to the last one. */
export function withPoint(points: readonly Point[], p: Point, thinning = STROKE_THINNING): readonly Point[] {
  const last = points[points.length - 1];
  if (last && (p.x - last.x) ** 2 + (p.y - last.y) ** 2 < thinning) return points;
  return [...points, p];
}

/** The square of the picture the crop takes, in the picture's own pixels. */
export function cropSource(naturalWidth: number, naturalHeight: number, crop: Crop): { x: number; y: number; side: number } {
  const side = Math.max(1, Math.round((crop.cropSize / 100) * Math.min(naturalWidth, naturalHeight)));
  const x = clamp(Math.round((crop.cropX / 100) * naturalWidth), 0, Math.max(0, naturalWidth - side));
  const y = clamp(Math.round((crop.cropY / 100) * naturalHeight), 0, Math.max(0, naturalHeight - side));
  return { x, y, side };
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    if (!url.startsWith('blob:') && !url.startsWith('data:')) img.crossOrigin = 'anonymous';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('Не удалось открыть изображение'));
    img.src = url;
  });
}

const LABEL_FONT = '700 58px system-ui, -apple-system, Segoe UI, sans-serif';

/** Renders the edit of the picture at `url`: the crop fills the square, strokes and labels keep their percentages. */
export async function renderEditedPhoto(url: string, edit: PhotoEdit): Promise<Blob> {
  const img = await loadImage(url);
  const canvas = document.createElement('canvas');
  canvas.width = OUTPUT_SIDE;
  canvas.height = OUTPUT_SIDE;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Canvas недоступен');
  const { x, y, side } = cropSource(img.naturalWidth, img.naturalHeight, edit);
  ctx.drawImage(img, x, y, side, side, 0, 0, OUTPUT_SIDE, OUTPUT_SIDE);
  const at = (p: Point) => [(p.x / 100) * OUTPUT_SIDE, (p.y / 100) * OUTPUT_SIDE] as const;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  for (const stroke of edit.drawLines) {
    if (stroke.points.length < 2) continue;
    const eraser = stroke.color === ERASER;
    ctx.globalCompositeOperation = eraser ? 'destination-out' : 'source-over';
    ctx.lineWidth = eraser ? 14 : 8;
    ctx.strokeStyle = eraser ? '#000' : stroke.color;
    ctx.beginPath();
    ctx.moveTo(...at(stroke.points[0]));
    for (const p of stroke.points.slice(1)) ctx.lineTo(...at(p));
    ctx.stroke();
  }
  ctx.globalCompositeOperation = 'source-over';
  ctx.font = LABEL_FONT;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (const label of edit.labels ?? []) {
    if (label.text.trim() === '') continue;
    const [lx, ly] = at(label);
    ctx.lineWidth = 10;
    ctx.strokeStyle = 'rgba(0,0,0,.45)';
    ctx.strokeText(label.text, lx, ly);
    ctx.fillStyle = label.color;
    ctx.fillText(label.text, lx, ly);
  }
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.92));
  if (!blob) throw new Error('Не удалось сохранить изображение');
  return blob;
}
