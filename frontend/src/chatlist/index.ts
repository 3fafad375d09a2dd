// The chat list's face: other features use its models and sheets from here.
export * from './folders';
export * from './links';
export { archiveLockState, storedUnlockedUntil } from './archiveLock';
export { default as ChatRow } from './ChatRow.svelte';
export { default as MediaAvatar } from './MediaAvatar.svelte';
export { default as ChatListSkeleton } from './ChatListSkeleton.svelte';
export { default as WindowedRows } from './WindowedRows.svelte';
export * from './search';
export { default as PublicChatSheet } from './PublicChatSheet.svelte';
export { default as MessageTagPicker } from './MessageTagPicker.svelte';
export { default as SavedTagsManager } from './SavedTagsManager.svelte';
export * from './savedTags';
export { default as TagChip } from './TagChip.svelte';
