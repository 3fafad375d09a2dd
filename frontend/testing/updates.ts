// Puts the update flow in a given state, as the update actions would leave it.
import { initialUpdates, updateStore, type UpdatesState } from '../src/core/platform/updateStore';

export const seedUpdates = (change: Partial<UpdatesState>) => updateStore.update((s) => ({ ...s, ...change }));
export const resetUpdates = () => updateStore.set(initialUpdates);
