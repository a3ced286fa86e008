'use strict';

const { HttpError, badRequest, conflict } = require('../http/errors');
const { reply } = require('../http/respond');
const { guarded } = require('./dev_control');
const { seedHome, seedBulk, seedLongConversation, DEMO_ACCOUNT, SECOND_USER } = require('../demo');

const MAX_BULK = 20000;

// Control routes of demo runs (with --dev-control, loopback only): the demo home with its answering
// second user, and a very long conversation list.
function register(router, { store, devControl, demoResponder, demoCallAnswerer }) {
  if (!devControl) return;

  router.post('/__dev/demo', guarded(() => {
    let summary;
    try {
      summary = seedHome(store);
    } catch (error) {
      // Someone else already holds one of the demo's ids or addresses.
      throw conflict(`The demo cannot be seeded here: ${error.message}`);
    }
    demoResponder.start();
    demoCallAnswerer?.start();
    const { created, ...answer } = summary;
    return reply(created ? 201 : 200, answer);
  }));

  // The demo's second user sends one message of each attachment kind to a conversation of his.
  router.post('/__dev/bot/media', guarded(({ body }) => {
    const conversationId = body?.conversationId;
    if (typeof conversationId !== 'string' || conversationId.length === 0) {
      throw badRequest('"conversationId" must be a string.');
    }
    if (!store.getUser(SECOND_USER)) throw new HttpError(404, 'USER_NOT_FOUND', 'Seed the demo first (POST /__dev/demo).');
    return reply(201, { messages: demoResponder.sendMedia(conversationId) });
  }));

  // The demo's second user writes a text to a conversation of his, as his app would (a walk's
  // message that arrives while the window is out of front).
  router.post('/__dev/bot/text', guarded(({ body }) => {
    const { conversationId, content } = body ?? {};
    if (typeof conversationId !== 'string' || conversationId.length === 0) {
      throw badRequest('"conversationId" must be a string.');
    }
    if (typeof content !== 'string' || content.trim().length === 0) throw badRequest('"content" must be a text.');
    if (!store.getUser(SECOND_USER)) throw new HttpError(404, 'USER_NOT_FOUND', 'Seed the demo first (POST /__dev/demo).');
    return reply(201, { message: demoResponder.sendText(conversationId, content) });
  }));

  // For the user of the bearer token when one is sent, else the demo account: many conversations
  // ("count"), or one conversation of many messages ("messages").
  router.post('/__dev/seed-bulk', guarded(({ req, body, requireUser }) => {
    const options = body ?? {};
    if (typeof options !== 'object' || Array.isArray(options)) throw badRequest('The body must be an object.');
    if (options.messages !== undefined) {
      if (options.count !== undefined) throw badRequest('Send "count" or "messages", not both.');
      const messages = options.messages;
      if (!Number.isSafeInteger(messages) || messages < 1 || messages > MAX_BULK) {
        throw badRequest(`"messages" must be an integer from 1 to ${MAX_BULK}.`);
      }
      const userId = req.headers.authorization !== undefined ? requireUser().id : DEMO_ACCOUNT;
      if (!store.getUser(userId)) throw new HttpError(404, 'USER_NOT_FOUND', 'Seed the demo first (POST /__dev/demo).');
      return reply(201, seedLongConversation(store, userId, { messages }));
    }
    const count = options.count ?? 5000;
    if (!Number.isSafeInteger(count) || count < 1 || count > MAX_BULK) {
      throw badRequest(`"count" must be an integer from 1 to ${MAX_BULK}.`);
    }
    const userId = req.headers.authorization !== undefined ? requireUser().id : DEMO_ACCOUNT;
    if (!store.getUser(userId)) throw new HttpError(404, 'USER_NOT_FOUND', 'Seed the demo first (POST /__dev/demo).');
    return reply(201, seedBulk(store, userId, { count }));
  }));
}

module.exports = { register };
