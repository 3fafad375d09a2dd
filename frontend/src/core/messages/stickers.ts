// Stickers and sticker packs: the records inside sticker messages and the user's packs in synced settings.
import { isRecord, textOr } from '../model/guards';

export interface Sticker {
  readonly id: string;
  readonly url: string;
  readonly name: string;
  readonly mime: string;
  readonly size: number;
  readonly created_at: string;
}

export interface StickerPack {
  readonly id: string;
  readonly title: string;
  readonly stickers: readonly Sticker[];
  readonly created_at: string;
  readonly updated_at: string;
}

const MAX_STICKERS = 100;
const DEFAULT_PACK_TITLE = 'Стикерпак';

type Rec = Record<string, unknown>;
const nowIso = () => new Date().toISOString();

export function prefixedId(prefix: string): string {
  const random =
    typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
      ? crypto.randomUUID()
      : `${Date.now()}-${Math.random().toString(16).slice(2)}`;
  return `${prefix}_${random}`;
}

export function normalizeSticker(raw: unknown): Sticker | null {
  if (!isRecord(raw) || textOr(raw.url).trim() === '') return null;
  return {
    id: textOr(raw.id) || prefixedId('st'),
    url: textOr(raw.url).trim(),
    name: textOr(raw.name) || 'sticker',
    mime: textOr(raw.mime),
    size: typeof raw.size === 'number' && Number.isFinite(raw.size) ? raw.size : 0,
    created_at: textOr(raw.created_at) || nowIso(),
  };
}

export function normalizeStickerPack(raw: unknown): StickerPack | null {
  if (!isRecord(raw) || textOr(raw.title).trim() === '') return null;
  const stickers = (Array.isArray(raw.stickers) ? raw.stickers : [])
    .map(normalizeSticker)
    .filter((s): s is Sticker => s !== null)
    .slice(0, MAX_STICKERS);
  return {
    id: textOr(raw.id) || prefixedId('pack'),
    title: textOr(raw.title).trim(),
    stickers,
    created_at: textOr(raw.created_at) || nowIso(),
    updated_at: textOr(raw.updated_at) || nowIso(),
  };
}

/** The pack a sticker message without a valid pack stands for. */
export function singleStickerPack(sticker: Sticker, packId: unknown, packTitle: unknown): StickerPack {
  const now = nowIso();
  return {
    id: textOr(packId) || `pack_${sticker.id}`,
    title: textOr(packTitle).trim() || DEFAULT_PACK_TITLE,
    stickers: [sticker],
    created_at: now,
    updated_at: now,
  };
}

export function newSticker(input: { url: string; name?: string; mime?: string; size?: number }): Sticker {
  return normalizeSticker({ ...input, id: '', created_at: '' }) as Sticker;
}

export function newStickerPack(title: string, stickers: readonly Sticker[]): StickerPack | null {
  return normalizeStickerPack({ title, stickers });
}

export function sameStickerPack(a: StickerPack, b: StickerPack): boolean {
  if (a.id !== '' && a.id === b.id) return true;
  const firstUrl = a.stickers[0]?.url ?? '';
  return (
    a.title.trim().toLowerCase() === b.title.trim().toLowerCase() && firstUrl !== '' && firstUrl === (b.stickers[0]?.url ?? '')
  );
}

export function readStickerPacks(extra: unknown): StickerPack[] {
  const holder = isRecord(extra) && isRecord(extra.sticker_packs) ? extra.sticker_packs : null;
  const packs = holder && Array.isArray(holder.packs) ? holder.packs : [];
  return packs.map(normalizeStickerPack).filter((p): p is StickerPack => p !== null);
}

export function writeStickerPacks(extra: unknown, packs: readonly StickerPack[]): Rec {
  const base = isRecord(extra) ? extra : {};
  const clean = packs.map(normalizeStickerPack).filter((p): p is StickerPack => p !== null);
  return { ...base, sticker_packs: { v: 1, packs: clean } };
}

export const hasStickerPack = (extra: unknown, pack: StickerPack) =>
  readStickerPacks(extra).some((p) => sameStickerPack(p, pack));
