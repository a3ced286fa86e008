'use strict';

const { badRequest, conflict, notFound } = require('../http/errors');
const { reply } = require('../http/respond');
const { guarded } = require('./dev_control');
const { installCallRealtime, CALL_REQUESTS } = require('../realtime/calls');

const ACTIONS = ['accept', 'decline', 'cancel', 'end'];
const SIGNAL_TYPES = ['offer', 'answer', 'iceCandidate', 'iceEnd'];
// The call's own signals and those of its screen share; both pass the same relay.
const SIGNAL_CHANNELS = ['call', 'screen'];
// What a test may push to an endpoint as it is, to see how a client reads it.
const RAW_EVENTS = ['call:screen:state', 'call:screen:signal'];
const REFUSAL_ROUTES = ['create', ...ACTIONS, 'active', 'history'];
const MEDIA_SIGNAL_KINDS = ['offer', 'answer'];
const MEDIA_SIGNAL_FAULTS = ['drop-relay', 'no-ack', 'refuse'];
const MEDIA_APPLIED_FAULTS = ['drop', 'refuse'];
// The refusals a client reads as the server's rejection of a media application report.
const MEDIA_APPLIED_CODES = ['VALIDATION_ERROR', 'CALL_NOT_FOUND', 'CALL_MEDIA_APPLIED_NOT_READY',
  'CALL_MEDIA_APPLIED_CONTEXT_STALE', 'CALL_MEDIA_APPLIED_IDEMPOTENCY_CONFLICT', 'CALL_MEDIA_APPLIED_ENDPOINT_NOT_OWNED',
  'CALL_MEDIA_APPLIED_HISTORY_LIMIT', 'CALL_MEDIA_APPLIED_UNAVAILABLE', 'SERVICE_UNAVAILABLE'];
const isPositiveInteger = (value) => Number.isSafeInteger(value) && value > 0;
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// One-to-one calls over REST (the records and their changes) and the socket requests of an
// accepted call; the rules are CallService's (src/calls.js).
function register(router, { calls, realtime, devControl, log }) {
  installCallRealtime(realtime.io, calls, { log });

  router.post('/api/v1/calls', ({ requireAuth, body }) => {
    const { created, call } = calls.create(requireAuth(), body);
    return reply(created ? 201 : 200, call);
  });
  router.get('/api/v1/calls/active', ({ requireAuth }) => calls.active(requireAuth()));
  router.get('/api/v1/calls/history', ({ requireAuth, query }) => calls.history(requireAuth(), query.get('after')));
  for (const action of ACTIONS) {
    router.post(`/api/v1/calls/:id/${action}`, ({ requireAuth, params }) => calls.act(requireAuth(), params.id, action));
  }

  if (!devControl) return;

  // Knobs: ringing window, lease time, screen-share invitation window, TURN secret, addresses and
  // lifetime, the demo answerer's delays.
  router.post('/__dev/calls/settings', guarded(({ body }) => {
    const options = body ?? {};
    if (!isObject(options)) throw badRequest('The body must be an object.');
    const changes = {};
    for (const key of ['ringingMs', 'leaseMs', 'turnTtlSeconds', 'answerAfterMs', 'endAfterMs', 'screenInviteMs']) {
      if (options[key] === undefined) continue;
      if (!isPositiveInteger(options[key]) || options[key] > 86400000) throw badRequest(`"${key}" must be a positive integer.`);
      changes[key] = options[key];
    }
    if (options.turnSecret !== undefined) {
      if (typeof options.turnSecret !== 'string') throw badRequest('"turnSecret" must be a text ("" turns the relay off).');
      changes.turnSecret = options.turnSecret;
    }
    if (options.turnUrls !== undefined) {
      if (!Array.isArray(options.turnUrls) || !options.turnUrls.every((url) => typeof url === 'string' && url.length > 0)) {
        throw badRequest('"turnUrls" must be a list of texts.');
      }
      changes.turnUrls = options.turnUrls;
    }
    return calls.configure(changes);
  }));

  // The next `times` call requests (of `userId`, of `routes`) answer `status` with `code`.
  router.post('/__dev/calls/refusals', guarded(({ body }) => {
    const { code, status = 409, userId = null, routes = null, times = 1, message = 'Refused by the test.' } = body ?? {};
    if (typeof code !== 'string' || code.length === 0) throw badRequest('"code" must be a text.');
    if (!Number.isSafeInteger(status) || status < 400 || status > 599) throw badRequest('"status" must be 400 to 599.');
    if (userId !== null && typeof userId !== 'string') throw badRequest('"userId" must be a text.');
    if (routes !== null && (!Array.isArray(routes) || !routes.every((route) => REFUSAL_ROUTES.includes(route)))) {
      throw badRequest(`"routes" must list some of ${REFUSAL_ROUTES.join(', ')}.`);
    }
    if (!isPositiveInteger(times)) throw badRequest('"times" must be a positive integer.');
    calls.refusals.push({ code, status, userId, routes, times, message });
    return { queued: calls.refusals.length };
  }));

  // Acknowledgements of `event` go unanswered `times` times (or, with "always", until cleared with 0).
  router.post('/__dev/calls/silence', guarded(({ body }) => {
    const { event, times = 1 } = body ?? {};
    if (!CALL_REQUESTS.includes(event)) throw badRequest(`"event" must be one of ${CALL_REQUESTS.join(', ')}.`);
    if (times === 0) calls.silenced.delete(event);
    else if (times === 'always') calls.silenced.set(event, Infinity);
    else if (isPositiveInteger(times)) calls.silenced.set(event, times);
    else throw badRequest('"times" must be 0, a positive integer or "always".');
    return { silenced: Object.fromEntries([...calls.silenced].map(([name, left]) => [name, left === Infinity ? 'always' : left])) };
  }));

  // Adds finished calls to a user's history (see CallService.seedHistory) and sets how many
  // entries a history page holds.
  router.post('/__dev/calls/history', guarded(({ body }) => {
    const { userId, entries, pageSize } = body ?? {};
    if (typeof userId !== 'string' || !calls.store.getUser(userId)) throw badRequest('"userId" must name a user.');
    if (pageSize !== undefined && (!isPositiveInteger(pageSize) || pageSize > 1000)) {
      throw badRequest('"pageSize" must be 1 to 1000.');
    }
    try {
      return calls.seedHistory(userId, entries, pageSize);
    } catch (error) {
      if (error instanceof TypeError) throw badRequest(error.message);
      throw error;
    }
  }));

  // A user without a device (the demo's second user, a seeded one) places a call, so that whoever
  // runs the app can see a call come in.
  router.post('/__dev/calls/place', guarded(({ body }) => {
    const { fromUserId, toUserId, kind = 'voice' } = body ?? {};
    if (typeof fromUserId !== 'string' || typeof toUserId !== 'string') {
      throw badRequest('"fromUserId" and "toUserId" must be texts.');
    }
    if (!calls.store.getUser(fromUserId)) throw notFound('No such user.');
    return reply(201, calls.placeAs(fromUserId, toUserId, kind));
  }));

  // The seeded caller takes back a call it placed (cancel while ringing, end once accepted), so a
  // test can watch the callee's app withdraw what it showed.
  for (const action of ['cancel', 'end']) {
    router.post(`/__dev/calls/${action}`, guarded(({ body }) => {
      const { callId, userId } = body ?? {};
      if (typeof callId !== 'string' || typeof userId !== 'string') throw badRequest('"callId" and "userId" must be texts.');
      if (!calls.store.getUser(userId)) throw notFound('No such user.');
      return calls.actAs(userId, callId, action);
    }));
  }

  // The participant's endpoint lease ends on the server only: nothing is sent, the next renewal fails.
  router.post('/__dev/calls/revoke-lease', guarded(({ body }) => {
    const { callId, userId } = body ?? {};
    if (typeof callId !== 'string' || typeof userId !== 'string') throw badRequest('"callId" and "userId" must be texts.');
    return { revoked: calls.revokeLease(callId, userId) };
  }));

  // Drops the sockets of one sign-in session (one device), leaving the user's other devices.
  router.post('/__dev/calls/drop-session', guarded(({ body }) => {
    const { sessionId } = body ?? {};
    if (typeof sessionId !== 'string' || sessionId.length === 0) throw badRequest('"sessionId" must be a text.');
    const sockets = [...realtime.io.sockets.sockets.values()].filter((socket) => socket.data.sessionId === sessionId);
    for (const socket of sockets) socket.disconnect(true);
    return { disconnected: sockets.length };
  }));

  // The relay of one accepted call's signals: hold them, release them in an order of the test's,
  // deliver the next one twice, or leave the next one's acknowledgement unanswered. Held and
  // relayed signals show in the call's "signalLog" (GET /__dev/state, GET /__dev/calls) by seq.
  const relayCall = (body) => {
    const { callId } = body ?? {};
    if (typeof callId !== 'string' || callId.length === 0) throw badRequest('"callId" must be a text.');
    return callId;
  };
  const knownCall = (state) => {
    if (state === null) throw notFound('No accepted call with this id.');
    return state;
  };
  router.post('/__dev/calls/signals/hold', guarded(({ body }) => knownCall(calls.holdSignals(relayCall(body)))));
  router.post('/__dev/calls/signals/release', guarded(({ body }) => {
    const callId = relayCall(body);
    const { order = null, keepHolding = false } = body;
    if (order !== null && (!Array.isArray(order) || !order.every(isPositiveInteger))) {
      throw badRequest('"order" must be a list of signal seqs.');
    }
    if (typeof keepHolding !== 'boolean') throw badRequest('"keepHolding" must be true or false.');
    try {
      return knownCall(calls.releaseSignals(callId, { order, keepHolding }));
    } catch (error) {
      if (error instanceof RangeError) throw badRequest(error.message);
      throw error;
    }
  }));
  for (const [route, fault] of [['duplicate', 'duplicate'], ['drop-ack', 'ackDrop']]) {
    router.post(`/__dev/calls/signals/${route}`, guarded(({ body }) => {
      const callId = relayCall(body);
      const { fromUserId = null, type = null, channel = null } = body;
      if (fromUserId !== null && typeof fromUserId !== 'string') throw badRequest('"fromUserId" must be a text.');
      if (type !== null && !SIGNAL_TYPES.includes(type)) throw badRequest(`"type" must be one of ${SIGNAL_TYPES.join(', ')}.`);
      if (channel !== null && !SIGNAL_CHANNELS.includes(channel)) {
        throw badRequest(`"channel" must be one of ${SIGNAL_CHANNELS.join(', ')}.`);
      }
      return knownCall(calls.armSignalFault(callId, fault, { fromUserId, type, channel }));
    }));
  }

  // Faults of one user's media offers or answers (see CallService.armMediaSignalFault), whatever
  // the call; a reset clears them.
  router.post('/__dev/calls/signal-faults', guarded(({ body }) => {
    const { userId, kind, action, times = 1 } = body ?? {};
    if (typeof userId !== 'string' || userId.length === 0) throw badRequest('"userId" must be a text.');
    if (!MEDIA_SIGNAL_KINDS.includes(kind)) throw badRequest(`"kind" must be one of ${MEDIA_SIGNAL_KINDS.join(', ')}.`);
    if (!MEDIA_SIGNAL_FAULTS.includes(action)) throw badRequest(`"action" must be one of ${MEDIA_SIGNAL_FAULTS.join(', ')}.`);
    if (!isPositiveInteger(times)) throw badRequest('"times" must be a positive integer.');
    return { faults: calls.armMediaSignalFault({ userId, kind, action, times }) };
  }));

  // Faults of one user's "call:media:applied" reports (see CallService.armMediaAppliedFault),
  // whatever the call; a reset clears them.
  router.post('/__dev/calls/media-applied-faults', guarded(({ body }) => {
    const { userId, action, code = 'CALL_MEDIA_APPLIED_UNAVAILABLE', times = 1 } = body ?? {};
    if (typeof userId !== 'string' || userId.length === 0) throw badRequest('"userId" must be a text.');
    if (!MEDIA_APPLIED_FAULTS.includes(action)) throw badRequest(`"action" must be one of ${MEDIA_APPLIED_FAULTS.join(', ')}.`);
    if (!MEDIA_APPLIED_CODES.includes(code)) throw badRequest(`"code" must be one of ${MEDIA_APPLIED_CODES.join(', ')}.`);
    if (!isPositiveInteger(times)) throw badRequest('"times" must be a positive integer.');
    return { faults: calls.armMediaAppliedFault({ userId, action, code, times }) };
  }));

  // The accepted media change of the call counts as applied on both devices, so that a test can
  // ask for the next one without the devices reporting it.
  router.post('/__dev/calls/media/settle', guarded(({ body }) => {
    const callId = relayCall(body);
    const state = calls.settleMedia(callId);
    if (state === null) throw conflict('No accepted media change of this call waits to be applied.');
    return { state };
  }));

  // The call's pending screen-share invitation runs out now; both participants hear it expired.
  router.post('/__dev/calls/screen/expire', guarded(({ body }) => {
    const callId = relayCall(body);
    if (!calls.screens.expire(callId)) throw conflict('No screen-share invitation of this call is pending.');
    return { state: calls.screens.wire(calls.calls().get(callId)) };
  }));

  // Sends `payload` (any JSON value, unchecked) as `event` to the connection that holds `userId`'s
  // endpoint of the call, the one relayed screen signals reach.
  router.post('/__dev/calls/screen/inject', guarded(({ body }) => {
    const callId = relayCall(body);
    const { userId, event } = body;
    if (typeof userId !== 'string' || userId.length === 0) throw badRequest('"userId" must be a text.');
    if (!RAW_EVENTS.includes(event)) throw badRequest(`"event" must be one of ${RAW_EVENTS.join(', ')}.`);
    if (!Object.prototype.hasOwnProperty.call(body, 'payload')) throw badRequest('"payload" is missing.');
    if (!calls.injectToEndpoint(callId, userId, event, body.payload)) throw notFound('This user holds no endpoint of the call.');
    return { delivered: 1 };
  }));

  router.get('/__dev/calls', guarded(() => ({
    calls: [...calls.calls().values()].map((call) => ({
      ...calls.wire(call),
      clientCallId: call.clientCallId,
      mediaSessions: call.mediaSessions,
      endpoints: Object.fromEntries(Object.entries(call.endpoints).map(([userId, endpoint]) => [userId, {
        socketId: endpoint.socketId, sessionId: endpoint.sessionId, leaseExpiresAt: new Date(endpoint.expiresAt).toISOString(),
      }])),
      peerGeneration: call.peerGeneration,
      media: call.media,
      screen: calls.screens.wire(call),
      signalLog: call.signalLog,
    })),
  })));
}

module.exports = { register };
