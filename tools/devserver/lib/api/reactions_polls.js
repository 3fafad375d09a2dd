// Reactions (one per user and message; an empty emoji takes it back), polls
// and votes. The poll's tally is built per viewer ("mine").
import { changeEntry, messageView } from '../domain/chats.js';
import { can } from '../domain/roles.js';
import { field } from '../http/fields.js';
import { fail, ok } from '../http/reply.js';
import { forbidden, inChat, onMessage, pushMessage, textProblem } from './chat_access.js';
import { postMessage } from './messages.js';

const MAX_OPTIONS = 10;

function react(ctx, room, entry) {
  const emoji = field(ctx.body, 'emoji');
  if (typeof emoji !== 'string') return fail(400, 'invalid_input', 'emoji is required');
  if (emoji === '') entry.reactions.delete(ctx.account.user.id);
  else entry.reactions.set(ctx.account.user.id, emoji);
  changeEntry(ctx.store, room, entry, {});
  pushMessage(ctx, room, entry, 'message.reaction');
  return ok(messageView(entry, ctx.account.user.id));
}

function pollProblem(question, options, maxVotes, duration) {
  const problem = textProblem(question);
  if (problem) return problem;
  if (!Array.isArray(options) || options.length < 2 || options.length > MAX_OPTIONS ||
      !options.every((o) => typeof o === 'string' && o.trim() !== '')) {
    return fail(400, 'invalid_input', `a poll has 2 to ${MAX_OPTIONS} non-empty options`);
  }
  if (!Number.isInteger(maxVotes) || maxVotes < 1 || maxVotes > options.length) return fail(400, 'invalid_input', 'max_votes_per_user is out of range');
  if (!Number.isInteger(duration) || duration < 0) return fail(400, 'invalid_input', 'duration_seconds must be >= 0');
  return null;
}

function createPoll(ctx, room) {
  const question = field(ctx.body, 'question');
  const options = field(ctx.body, 'options');
  const maxVotes = field(ctx.body, 'max_votes_per_user') ?? 1;
  const duration = field(ctx.body, 'duration_seconds') ?? 0;
  if (!can(room, ctx.account.user.id, 'send_messages')) return forbidden();
  const problem = pollProblem(question, options, maxVotes, duration);
  if (problem) return problem;
  const poll = {
    question,
    options: options.map((text, i) => ({ id: `o${i + 1}`, text })),
    max_votes_per_user: maxVotes,
    ends_at: duration > 0 ? new Date(Date.now() + duration * 1000).toISOString() : null,
  };
  // The poll is part of the message from the start, so the push that announces it carries the options; with
  // `/__control/polls/bare-push` on, the poll is attached only after that push, as a server that announces first.
  const bare = ctx.store.pollPushBare;
  const entry = postMessage(ctx, room, { text: `📊 ${question}`, poll: bare ? null : poll });
  if (bare) entry.poll = poll;
  return ok(messageView(entry, ctx.account.user.id), 201);
}

// An empty choice takes the vote back.
function vote(ctx, room, entry) {
  if (!entry.poll) return fail(400, 'not_a_poll', 'message is not a poll');
  const view = messageView(entry, ctx.account.user.id);
  if (view.poll.closed) return fail(409, 'poll_closed', 'Опрос завершён');
  const optionIds = field(ctx.body, 'option_ids');
  const known = new Set(entry.poll.options.map((o) => o.id));
  if (!Array.isArray(optionIds) || !optionIds.every((id) => known.has(id)) || new Set(optionIds).size !== optionIds.length) {
    return fail(400, 'invalid_input', 'option_ids must name options of the poll once each');
  }
  if (optionIds.length > entry.poll.max_votes_per_user) return fail(400, 'too_many_votes', 'too many options chosen');
  if (optionIds.length === 0) entry.votes.delete(ctx.account.user.id);
  else entry.votes.set(ctx.account.user.id, optionIds);
  changeEntry(ctx.store, room, entry, {});
  pushMessage(ctx, room, entry, 'message.edited');
  return ok(messageView(entry, ctx.account.user.id));
}

export const reactionPollRoutes = [
  { method: 'PUT', path: '/messages/:id/reaction', auth: true, handle: onMessage(react) },
  { method: 'POST', path: '/chats/:id/polls', auth: true, handle: inChat(createPoll) },
  { method: 'POST', path: '/messages/:id/poll/vote', auth: true, handle: onMessage(vote) },
];
