'use strict';

const { HttpError } = require('../http/errors');

// Each user's preferred reaction, in `reaction_preferences` (key user id): {id, emoji}. The server
// keeps whatever short text it is given; the client decides which emoji it accepts. Someone who
// never chose one prefers "👍".
const PREFERENCES = 'reaction_preferences';
const FALLBACK = '\u{1F44D}';
// Enough for any emoji sequence the client offers, far too little for anything else.
const MAX_LENGTH = 32;

const badBody = (message) => new HttpError(400, 'VALIDATION_ERROR', message);

// The body must be exactly {"emoji": <non-blank text>}.
function readEmoji(body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw badBody('The body must be an object.');
  const unknown = Object.keys(body).filter((name) => name !== 'emoji');
  if (unknown.length > 0) throw badBody(`Unrecognized key(s) in object: ${unknown.map((k) => `'${k}'`).join(', ')}`);
  const { emoji } = body;
  if (typeof emoji !== 'string' || emoji.trim() === '') throw badBody('"emoji" must be a non-empty text.');
  if (emoji.length > MAX_LENGTH) throw badBody(`"emoji" must be at most ${MAX_LENGTH} characters.`);
  return emoji;
}

function preferredReaction(store, userId) {
  const stored = store.collection(PREFERENCES).get(userId);
  return typeof stored?.emoji === 'string' ? stored.emoji : FALLBACK;
}

function register(router, { store }) {
  router.get('/api/v1/messages/reaction-preference', ({ requireUser }) => (
    { emoji: preferredReaction(store, requireUser().id) }));

  router.put('/api/v1/messages/reaction-preference', ({ requireUser, body }) => {
    const user = requireUser();
    const emoji = readEmoji(body);
    store.collection(PREFERENCES).set(user.id, { id: user.id, emoji });
    return { emoji };
  });
}

module.exports = { register, preferredReaction };
