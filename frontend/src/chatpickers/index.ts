// Chat pickers: the forward dialog the message actions open, and the picker that sends a link into one chat.
export { default as ForwardDialog } from './ForwardDialog.svelte';
export { default as ShareLinkPicker } from './ShareLinkPicker.svelte';
export { createPressTimer, EMPTY_PICK, multiShown, pickByCheckZone, pickByClick, pickByLongPress, type PickState } from './pickSelection';
export { default as ForwardPickerHost } from './ForwardPickerHost.svelte';
export { default as PickZone } from './PickZone.svelte';
export * from './forwarding';
