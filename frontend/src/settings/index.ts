// The settings feature: its routes register when the page loads this face.
// The frame takes the panel and the update cards from their files, so it never runs this registration early.
import './routes';
export { isGuestAccount } from './guest';
export { shareFriendInvite } from './invite';
export { default as IdentityPlate } from './IdentityPlate.svelte';
