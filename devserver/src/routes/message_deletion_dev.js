'use strict';

const { badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');
const { ChatData } = require('./conversation_data');

// Test control for deleting messages: moves a stored message back in time on the server only,
// so a client that still holds the recent copy offers deleting it for everyone and hears the
// server refuse the late request.
function register(router, { store, realtime, devControl }) {
  if (!devControl) return;
  const data = new ChatData(store, realtime);

  // {messageId, hours}: the message's creation time becomes `hours` earlier. Nothing is recorded
  // for the sync feed.
  router.post('/__dev/messages/backdate', guarded(({ body }) => {
    const { messageId, hours } = body ?? {};
    if (typeof messageId !== 'string' || messageId.length === 0) throw badRequest('"messageId" must be a string.');
    if (!Number.isInteger(hours) || hours < 1 || hours > 24 * 365) throw badRequest('"hours" must be 1 to 8760.');
    const message = data.messages().get(messageId);
    if (!message) throw badRequest('No such message.');
    message.createdAt = new Date(Date.parse(message.createdAt) - hours * 3600 * 1000).toISOString();
    return { id: message.id, createdAt: message.createdAt };
  }));
}

module.exports = { register };
