// Drafts kept per user and chat; each change reaches the user's other
// clients as draft.updated and later syncs by cursor.
import { setDraft } from '../domain/chats.js';
import { field } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { inChat } from './chat_access.js';

function saved(ctx, chatId, text) {
  const { user_id: _owner, seq: _seq, ...draft } = setDraft(ctx.store, ctx.account.user.id, chatId, text);
  ctx.hub.pushToUsers([ctx.account.user.id], { type: 'draft.updated', payload: draft });
  return draft;
}

function saveDraft(ctx, room) {
  const text = field(ctx.body, 'text');
  if (typeof text !== 'string') return fail(400, 'invalid_input', 'text is required');
  return ok(saved(ctx, room.chat.id, text));
}

// Sync has no deletions, so a removed draft is an empty one.
function deleteDraft(ctx, room) {
  saved(ctx, room.chat.id, '');
  return ok({ ok: true });
}

export const draftRoutes = [
  { method: 'PUT', path: '/chats/:id/draft', auth: true, handle: inChat(saveDraft) },
  { method: 'DELETE', path: '/chats/:id/draft', auth: true, handle: inChat(deleteDraft) },
];
