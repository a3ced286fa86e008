'use strict';

const { Server } = require('socket.io');
const { installRealtimeFeatures } = require('./realtime/features');

const userRoom = (userId) => `user:${userId}`;
// Client events that change no record but presence, which no reader derives from the store's
// generation.
const RECORDLESS_EVENTS = new Set(['presence:subscribe', 'presence:visibility', 'typing']);

// The Socket.IO endpoint shares the HTTP server. A socket is admitted only with a live
// access token in its handshake auth; it then joins its user's room so anything can
// reach "every socket of user X" without tracking sockets by hand.
function attachRealtime(httpServer, store, { path = '/socket.io/', pingInterval, pingTimeout } = {}) {
  const io = new Server(httpServer, {
    path, serveClient: false, transports: ['polling', 'websocket'],
    ...(pingInterval ? { pingInterval } : {}),
    ...(pingTimeout ? { pingTimeout } : {}),
  });

  io.use((socket, next) => {
    const token = socket.handshake.auth?.token;
    const auth = store.authenticate(token);
    if (!auth) {
      // Clients classify a refusal by this exact message; the reason is only for people.
      const error = new Error('unauthorized');
      error.data = { code: 'unauthorized', reason: token ? 'invalid_token' : 'missing_token' };
      next(error);
      return;
    }
    socket.data.userId = auth.user.id;
    socket.data.sessionId = auth.session.id;
    socket.join(userRoom(auth.user.id));
    next();
  });

  // A client event may change records (receipts, for one); its handlers run in this same turn.
  // Raising it for presence and typing made every reader (the history feed above all) derive its
  // records again after each presence subscription of a busy client.
  io.on('connection', (socket) => socket.onAny((event) => {
    if (!RECORDLESS_EVENTS.has(event)) store.changed();
  }));
  const features = installRealtimeFeatures(io, store, { userRoom });

  return {
    io,
    presence: features.presence,
    onClientEvent: features.onClientEvent,

    // Test knobs, for /__dev/realtime: ping timing of new connections, a refusal code for
    // every handshake (null to admit again), and whether presence acknowledgements answer.
    configure({ pingInterval, pingTimeout, refuseCode, answerPresenceAcks } = {}) {
      if (pingInterval !== undefined) io.engine.opts.pingInterval = pingInterval;
      if (pingTimeout !== undefined) io.engine.opts.pingTimeout = pingTimeout;
      if (refuseCode !== undefined) features.settings.refuseCode = refuseCode;
      if (answerPresenceAcks !== undefined) features.settings.answerPresenceAcks = answerPresenceAcks;
      return {
        pingInterval: io.engine.opts.pingInterval,
        pingTimeout: io.engine.opts.pingTimeout,
        ...features.settings,
      };
    },

    // Emits with an acknowledgement to every socket of the user → the list of their answers
    // (each answer's argument list), or null when one of them did not answer in time.
    async emitToUserWithAck(userId, event, args = [], timeoutMs = 2000) {
      try {
        return await io.to(userRoom(userId)).timeout(timeoutMs).emitWithAck(event, ...args);
      } catch {
        return null;
      }
    },

    // → how many sockets of the user were disconnected (the server side closes them).
    disconnectUser(userId) {
      const sockets = [...io.sockets.sockets.values()].filter((socket) => socket.data.userId === userId);
      for (const socket of sockets) socket.disconnect(true);
      return sockets.length;
    },

    // → how many sockets the event was sent to.
    emitToUser(userId, event, args = []) {
      const room = io.sockets.adapter.rooms.get(userRoom(userId));
      if (!room || room.size === 0) return 0;
      io.to(userRoom(userId)).emit(event, ...args);
      return room.size;
    },

    connections() {
      return [...io.sockets.sockets.values()].map((socket) => ({
        socketId: socket.id,
        userId: socket.data.userId,
        sessionId: socket.data.sessionId,
      }));
    },

    disconnectAll() {
      io.disconnectSockets(true);
    },
  };
}

module.exports = { attachRealtime, userRoom };
