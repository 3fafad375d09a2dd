// The composer's face: the chat screen draws it and reads its drafts, typing notices and reply previews from here.
export { default as ChatBackdrop } from './ChatBackdrop.svelte';
export { default as Composer } from './Composer.svelte';
export * from './attachmentQueue';
export * from './deviceMediaList';
export * from './replyPreview';
export * from './typingNotice';
