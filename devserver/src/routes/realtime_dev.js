'use strict';

const { badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');

const REFUSE_CODES = ['ACCOUNT_SUSPENDED', 'SERVICE_UNAVAILABLE'];
const isPositiveInteger = (value) => Number.isSafeInteger(value) && value > 0;

// Control routes for realtime tests (mounted with --dev-control, loopback only, like the
// other control routes).
function register(router, { realtime, devControl }) {
  if (!devControl) return;

  router.post('/__dev/realtime', guarded(({ body }) => {
    const options = body ?? {};
    const { pingInterval, pingTimeout, refuseCode, answerPresenceAcks } = options;
    if (pingInterval !== undefined && !isPositiveInteger(pingInterval)) {
      throw badRequest('"pingInterval" must be a positive integer of milliseconds.');
    }
    if (pingTimeout !== undefined && !isPositiveInteger(pingTimeout)) {
      throw badRequest('"pingTimeout" must be a positive integer of milliseconds.');
    }
    if (refuseCode !== undefined && refuseCode !== null && !REFUSE_CODES.includes(refuseCode)) {
      throw badRequest(`"refuseCode" must be null or one of ${REFUSE_CODES.join(', ')}.`);
    }
    if (answerPresenceAcks !== undefined && typeof answerPresenceAcks !== 'boolean') {
      throw badRequest('"answerPresenceAcks" must be a boolean.');
    }
    return realtime.configure({ pingInterval, pingTimeout, refuseCode, answerPresenceAcks });
  }));

  router.post('/__dev/realtime/emit-with-ack', guarded(async ({ body }) => {
    const { userId, event, args = [], timeoutMs = 2000 } = body ?? {};
    if (typeof userId !== 'string' || typeof event !== 'string' || event.length === 0) {
      throw badRequest('"userId" and "event" must be texts.');
    }
    if (!Array.isArray(args)) throw badRequest('"args" must be a list.');
    if (!isPositiveInteger(timeoutMs) || timeoutMs > 30000) throw badRequest('"timeoutMs" must be 1 to 30000.');
    const answers = await realtime.emitToUserWithAck(userId, event, args, timeoutMs);
    return { answers };
  }));

  router.post('/__dev/realtime/disconnect', guarded(({ body }) => {
    const userId = body?.userId;
    if (typeof userId !== 'string' || userId.length === 0) throw badRequest('"userId" must be a text.');
    return { disconnected: realtime.disconnectUser(userId) };
  }));
}

module.exports = { register };
