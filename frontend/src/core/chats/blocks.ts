// The user's block list, mirrored from the server and kept current by their actions and realtime events.
import { readKeyed, readList, recordOrEmpty } from '../model/readers';
import { registerReset } from '../session/resets';
import { get, writable, type Readable } from 'svelte/store';
import { api } from '../api/api';
import type { User } from '../model/types';

export type BlockType = 'standard' | 'shadow';

export interface BlockEntry {
  readonly blocked_id: string;
  readonly block_type: BlockType;
  readonly user?: User;
}

const state = writable<readonly BlockEntry[]>([]);

const BLOCK_TYPES: ReadonlySet<unknown> = new Set(['standard', 'shadow']);

/** A block entry: the blocked user's id and a known kind of block. */
export function readBlockEntry(value: unknown): BlockEntry | null {
  const entry = readKeyed<BlockEntry>(value, 'blocked_id');
  return entry && BLOCK_TYPES.has(entry.block_type) ? entry : null;
}
export const blocks: Readable<readonly BlockEntry[]> = { subscribe: state.subscribe };

export function setBlocks(list: readonly BlockEntry[]): void {
  state.set([...list]);
}

/** Replaces the entry of the same user in place, or puts the new one first. */
export function upsertBlock(list: readonly BlockEntry[], entry: BlockEntry): BlockEntry[] {
  const index = list.findIndex((b) => b.blocked_id === entry.blocked_id);
  if (index < 0) return [entry, ...list];
  return list.map((b, i) => (i === index ? entry : b));
}

export async function loadBlocks(): Promise<void> {
  setBlocks(readList(recordOrEmpty(await api.listBlocks()).blocks, readBlockEntry));
}

export function findBlock(userId: string): BlockEntry | undefined {
  return get(state).find((b) => b.blocked_id === userId);
}

export const isShadowBlocked = (userId: string) => findBlock(userId)?.block_type === 'shadow';
export const isBlocked = (userId: string) => findBlock(userId)?.block_type === 'standard';
export const canMessagePeer = (userId: string) => !isBlocked(userId);

export async function blockPeer(userId: string, blockType: BlockType): Promise<BlockEntry> {
  const entry = readBlockEntry(await api.blockUser(userId, blockType));
  if (!entry) throw new Error('Сервер вернул неполную запись блокировки');
  state.update((list) => upsertBlock(list, entry));
  return entry;
}

export const changeBlockType = blockPeer;

export async function unblockPeer(userId: string): Promise<void> {
  await api.unblockUser(userId);
  state.update((list) => list.filter((b) => b.blocked_id !== userId));
}

export function applyBlockUpdate(payload: Readonly<Record<string, unknown>>): void {
  if (payload.removed === true) {
    state.update((list) => list.filter((b) => b.blocked_id !== payload.blocked_id));
    return;
  }
  const entry = readBlockEntry(payload);
  if (entry) state.update((list) => upsertBlock(list, entry));
}

registerReset({ name: 'blocks', on: 'sign-out', phase: 'stores', run: () => setBlocks([]) });
