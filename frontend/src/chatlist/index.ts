// The chatlist feature: its routes register when the page loads this face; other features use its models from here.
import './routes';
export * from './folders';
export * from './links';
export {
  bannedFromChatText,
  extraUsernames,
  filterChatsByQuery,
  hiddenExtraUsernameCount,
  normalizeSearchQuery,
  openDirectChatWith,
  primaryExtraUsername,
  searchChatListEntries,
  searchableChats,
  searchPeople,
  visibleExtraUsernames,
  type ChatListEntry,
} from './search';
export { archiveLockState, storedUnlockedUntil } from './archiveLock';
export { default as ChatRow } from './ChatRow.svelte';
export { default as MediaAvatar } from './MediaAvatar.svelte';
export { default as ChatListSkeleton } from './ChatListSkeleton.svelte';
export { default as WindowedRows } from './WindowedRows.svelte';
