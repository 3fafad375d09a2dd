// Chat administration: new groups and channels, chat settings and edit, roles, member permissions, administrators.
export { default as DeleteChatConfirm } from './DeleteChatConfirm.svelte';
export { default as EditRolesRow } from './EditRolesRow.svelte';
export { default as LeaveChatConfirm } from './LeaveChatConfirm.svelte';
export { deleteAndLeaveLabel } from './chatWords';
export { isChatOwner } from './roles';
