'use strict';

const { reply } = require('../http/respond');
const { badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');
const { ChatData, newObjectId, nowIso, fail, validation } = require('./conversation_data');

// What a live-location message says, the text the client checks it by.
const LIVE_CONTENT = 'Localização em tempo real';
const DURATIONS = new Set([15, 60, 480]);
// The position side of each live-location message, in `live_locations` (key message id):
// {id, conversationId, senderId, latitude, longitude, sequence, updatedAt, answer?}. The message
// itself carries only its `liveLocation` {expiresAt, stoppedAt?}, as every client reads it.
const LIVE_LOCATIONS = 'live_locations';

const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

// → {latitude, longitude} from a body, refusing anything that is not a point on the globe.
function readPoint(body) {
  const { latitude, longitude } = body;
  const valid = typeof latitude === 'number' && Number.isFinite(latitude) && Math.abs(latitude) <= 90
    && typeof longitude === 'number' && Number.isFinite(longitude) && Math.abs(longitude) <= 180;
  if (!valid) throw validation('"latitude" and "longitude" must form a point (±90, ±180).');
  return { latitude, longitude };
}

// "active" until the sender ends the share or its expiry passes.
function statusOf(message, now = Date.now()) {
  if (message.liveLocation.stoppedAt) return 'stopped';
  return Date.parse(message.liveLocation.expiresAt) > now ? 'active' : 'expired';
}

// Live-location shares: the sender creates one (idempotent by client id), sends rising fixes
// and ends it; members read its last position; an abandoned start is removed by its client id.
function register(router, { store, realtime, devControl }) {
  const data = new ChatData(store, realtime);
  const shares = () => store.collection(LIVE_LOCATIONS);

  // The live-location message a member may see, with its position record; 404 for anything else.
  const shareFor = (userId, messageId) => {
    const { message, conversation } = data.messageFor(userId, messageId);
    const share = shares().get(message.id);
    if (!message.liveLocation || !share || message.deletedAt) {
      throw fail(404, 'LIVE_LOCATION_NOT_FOUND', 'This message is not a live location.');
    }
    return { message, conversation, share };
  };
  const requireSender = (userId, message) => {
    if (message.senderId !== userId) throw fail(403, 'LIVE_LOCATION_FORBIDDEN', 'Only the sender may do this.');
  };
  // A test's forced answer: an HTTP status fails the request, a status text replaces the real one.
  const forced = (share) => {
    if (typeof share.answer === 'number') {
      throw fail(share.answer, 'LIVE_LOCATION_FAILED', 'Failure requested by a test.');
    }
    return share.answer ?? null;
  };
  // Ends a running share; the message's new stop time reaches members through the sync feed.
  const stop = (message) => {
    if (statusOf(message) !== 'active') return;
    message.liveLocation = { ...message.liveLocation, stoppedAt: nowIso() };
    data.touch(message);
  };

  router.post('/api/v1/conversations/:conversationId/live-locations', ({ requireUser, params, body }) => {
    const user = requireUser();
    if (!isObject(body)) throw validation('The body must be an object.');
    const { clientId, durationMinutes } = body;
    if (typeof clientId !== 'string' || clientId.trim().length === 0) {
      throw validation('"clientId" must be a non-empty string.');
    }
    if (!DURATIONS.has(durationMinutes)) throw validation('"durationMinutes" must be 15, 60 or 480.');
    const point = readPoint(body);
    const conversation = data.conversationFor(user.id, params.conversationId);

    // A start repeated after its answer was lost is the same share.
    const existing = [...data.messages().values()].find((m) => m.senderId === user.id && m.clientId === clientId);
    if (existing) {
      if (existing.conversationId !== conversation.id || !existing.liveLocation) {
        throw fail(409, 'CLIENT_ID_CONFLICT', 'This client id was used for another message.');
      }
      return reply(200, data.messageJson(existing));
    }

    data.assertCanSend(conversation, user.id);

    const at = nowIso();
    const message = {
      id: newObjectId(),
      clientId,
      conversationId: conversation.id,
      senderId: user.id,
      content: LIVE_CONTENT,
      createdAt: at,
      deliveredTo: [],
      readBy: [],
      reactions: [],
      attachments: [],
      liveLocation: { expiresAt: new Date(Date.parse(at) + durationMinutes * 60000).toISOString() },
    };
    shares().set(message.id, {
      id: message.id, conversationId: conversation.id, senderId: user.id, ...point, sequence: 0, updatedAt: at,
    });
    data.addMessage(conversation, message);
    return reply(201, data.messageJson(message));
  });

  router.put('/api/v1/messages/:messageId/live-location', ({ requireUser, params, body }) => {
    const user = requireUser();
    const { message, share } = shareFor(user.id, params.messageId);
    requireSender(user.id, message);
    if (!isObject(body)) throw validation('The body must be an object.');
    const point = readPoint(body);
    const { sequence } = body;
    if (!Number.isSafeInteger(sequence) || sequence < 1) throw validation('"sequence" must be a whole number from 1.');
    const status = forced(share) ?? statusOf(message);
    if (status !== 'active') {
      return { status, messageId: message.id, sequence: share.sequence, updatedAt: share.updatedAt };
    }
    // Fixes may arrive out of order after a lost connection; an older one never replaces a newer.
    if (sequence <= share.sequence) {
      throw fail(409, 'LIVE_LOCATION_SEQUENCE', `"sequence" must be above ${share.sequence}.`,
        { sequence: share.sequence });
    }
    Object.assign(share, point, { sequence, updatedAt: nowIso() });
    return { status, messageId: message.id, sequence, updatedAt: share.updatedAt };
  });

  router.get('/api/v1/messages/:messageId/live-location', ({ requireUser, params }) => {
    const user = requireUser();
    const { message, share } = shareFor(user.id, params.messageId);
    const status = forced(share) ?? statusOf(message);
    const answer = {
      messageId: message.id, conversationId: message.conversationId, senderId: message.senderId, status,
      expiresAt: message.liveLocation.expiresAt,
    };
    if (message.liveLocation.stoppedAt) answer.stoppedAt = message.liveLocation.stoppedAt;
    if (status === 'active') Object.assign(answer, { latitude: share.latitude, longitude: share.longitude, updatedAt: share.updatedAt });
    return answer;
  });

  // Ending twice is fine; ending one that ran out is 410, which the sender reads as ended.
  router.delete('/api/v1/messages/:messageId/live-location', ({ requireUser, params }) => {
    const user = requireUser();
    const { message } = shareFor(user.id, params.messageId);
    requireSender(user.id, message);
    if (statusOf(message) === 'expired') throw fail(410, 'LIVE_LOCATION_EXPIRED', 'This live location has expired.');
    stop(message);
    return undefined;
  });

  // Clean-up of a start the sender gave up on: whatever the server holds under that client id in
  // that conversation ends; holding nothing is success too, since the create may never have landed.
  router.delete('/api/v1/conversations/:conversationId/live-locations/:clientId', ({ requireUser, params }) => {
    const user = requireUser();
    const conversation = data.conversationFor(user.id, params.conversationId);
    const message = [...data.messages().values()].find((m) => m.senderId === user.id
      && m.clientId === params.clientId && m.conversationId === conversation.id && m.liveLocation);
    if (message) stop(message);
    return undefined;
  });

  if (!devControl) return;

  // {messageId, answer?, expireNow?}: `answer` forces what fixes and reads of the share say (a status
  // text such as "stopped", an HTTP status to fail with, or null for the real one); `expireNow`
  // moves the expiry to this moment.
  router.post('/__dev/live-locations', guarded(({ body }) => {
    if (!isObject(body) || typeof body.messageId !== 'string') throw badRequest('"messageId" must be a string.');
    const message = data.messages().get(body.messageId);
    const share = shares().get(body.messageId);
    if (!message || !share) throw badRequest('No such live location.');
    if (body.answer !== undefined) {
      const { answer } = body;
      const valid = answer === null || ['active', 'stopped', 'expired'].includes(answer)
        || (Number.isInteger(answer) && answer >= 400 && answer <= 599);
      if (!valid) throw badRequest('"answer" must be null, a status text or an HTTP status 400–599.');
      if (answer === null) delete share.answer;
      else share.answer = answer;
    }
    if (body.expireNow === true) {
      message.liveLocation = { ...message.liveLocation, expiresAt: nowIso() };
      data.touch(message);
    }
    return { ...share, liveLocation: message.liveLocation };
  }));
}

module.exports = { register, readPoint };
