'use strict';

const { Server } = require('socket.io');

const userRoom = (userId) => `user:${userId}`;

// The Socket.IO endpoint shares the HTTP server. A socket is admitted only with a live
// access token in its handshake auth; it then joins its user's room so anything can
// reach "every socket of user X" without tracking sockets by hand.
function attachRealtime(httpServer, store, { path = '/socket.io/' } = {}) {
  const io = new Server(httpServer, { path, serveClient: false, transports: ['polling', 'websocket'] });

  io.use((socket, next) => {
    const token = socket.handshake.auth?.token;
    const auth = store.authenticate(token);
    if (!auth) {
      const error = new Error(token ? 'Invalid access token.' : 'Missing access token.');
      error.data = { code: 'unauthorized' };
      next(error);
      return;
    }
    socket.data.userId = auth.user.id;
    socket.data.sessionId = auth.session.id;
    socket.join(userRoom(auth.user.id));
    next();
  });

  return {
    io,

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
