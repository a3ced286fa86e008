'use strict';

const { CallRefusal } = require('../calls');

// The acknowledged call requests of a socket. Each handler answers {ok: true, …} or a refusal
// {ok: false, code, error}; some have work that must follow the acknowledgement (telling both
// endpoints that the pair is ready), which runs right after it.
const HANDLERS = {
  'call:endpoint:claim': (calls, socket, payload) => calls.claim(socket, payload),
  'call:endpoint:renew': (calls, socket, payload) => calls.renew(socket, payload),
  'call:endpoint:release': (calls, socket, payload) => calls.release(socket, payload),
  'call:signal': (calls, socket, payload) => calls.signal(socket, payload),
  'call:signal:subscriber-ready': (calls, socket, payload) => calls.subscriberReady(socket, payload),
  'call:signal:generation:get': (calls, socket, payload) => calls.generationGet(socket, payload),
  'call:signal:generation:advance': (calls, socket, payload) => calls.generationAdvance(socket, payload),
  'call:signal:recovery:request': (calls, socket, payload) => calls.recoveryRequest(socket, payload),
  'call:signal:recovery:get': (calls, socket, payload) => calls.recoveryGet(socket, payload),
  'call:turn:credentials': (calls, socket, payload) => calls.turnCredentials(socket, payload),
  'call:media:get': (calls, socket, payload) => calls.mediaGet(socket, payload),
  'call:media:request': (calls, socket, payload) => calls.mediaRequest(socket, payload),
  'call:media:accept': (calls, socket, payload) => calls.mediaDecide(socket, payload, true),
  'call:media:decline': (calls, socket, payload) => calls.mediaDecide(socket, payload, false),
  'call:media:applied': (calls, socket, payload) => calls.applicationReport(socket, payload),
  'call:media:applied:get': (calls, socket, payload) => calls.applicationGet(socket, payload),
  'call:screen:get': (calls, socket, payload) => calls.screens.get(socket, payload),
  'call:screen:request': (calls, socket, payload) => calls.screens.request(socket, payload),
  'call:screen:accept': (calls, socket, payload) => calls.screens.decide(socket, payload, 'accept'),
  'call:screen:decline': (calls, socket, payload) => calls.screens.decide(socket, payload, 'decline'),
  'call:screen:stop': (calls, socket, payload) => calls.screens.decide(socket, payload, 'stop'),
  'call:screen:signal': (calls, socket, payload) => calls.screens.signal(socket, payload),
};

function installCallRealtime(io, calls, { log = () => {} } = {}) {
  io.on('connection', (socket) => {
    socket.on('disconnect', () => calls.socketGone(socket));
    for (const [event, handler] of Object.entries(HANDLERS)) {
      socket.on(event, (payload, ack) => {
        let result;
        try {
          result = handler(calls, socket, payload);
        } catch (error) {
          if (!(error instanceof CallRefusal)) log(`devserver: ${event} failed: ${error.stack || error}`);
          const code = error instanceof CallRefusal ? error.code : 'SERVICE_UNAVAILABLE';
          const message = error instanceof CallRefusal ? error.message : 'The call service failed.';
          result = { answer: { ok: false, code, error: message.slice(0, 160) } };
        }
        // A test may leave this acknowledgement unanswered; what the request did still stands.
        if (typeof ack === 'function' && !result.silent && !calls.swallow(event)) ack(result.answer);
        if (result.after) result.after();
      });
    }
  });
}

module.exports = { installCallRealtime, CALL_REQUESTS: Object.keys(HANDLERS) };
