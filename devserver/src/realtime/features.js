'use strict';

const { EventEmitter } = require('node:events');
const { PresenceService } = require('./presence');

const CONVERSATIONS = 'chat_conversations';
const MAX_MESSAGE_IDS = 500;

const isText = (value) => typeof value === 'string' && value.length > 0;
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// What each socket may do once admitted: presence subscription and own visibility with their
// acknowledgements, and the messaging marks relayed to the conversation's other members.
// `hooks` lets REST modules hear the marks (to turn them into receipts) and tests adjust the
// server: refuse handshakes with a given code, or leave acknowledgements unanswered.
function installRealtimeFeatures(io, store, { userRoom }) {
  const presence = new PresenceService({ io, store });
  const clientEvents = new EventEmitter();
  const settings = { refuseCode: null, answerPresenceAcks: true };

  const membersOf = (conversationId) => {
    const conversation = store.collection(CONVERSATIONS).get(conversationId);
    return Array.isArray(conversation?.memberIds) ? conversation.memberIds : null;
  };

  // Marks go only to the other members, and only from a member: a socket cannot reach a
  // conversation it does not belong to by naming it.
  const relay = (socket, event, payload) => {
    const members = membersOf(payload.conversationId);
    if (!members || !members.includes(socket.data.userId)) return 0;
    let delivered = 0;
    for (const memberId of members) {
      if (memberId === socket.data.userId) continue;
      io.to(userRoom(memberId)).emit(event, payload);
      delivered += 1;
    }
    return delivered;
  };

  // A handler failure must not reach socket.io, which would drop the socket for it.
  const notify = (event, details) => {
    try {
      clientEvents.emit(event, details);
    } catch (error) {
      process.stderr.write(`devserver: realtime hook for ${event} failed: ${error.stack || error}\n`);
    }
  };

  io.use((socket, next) => {
    if (!settings.refuseCode) return next();
    const error = new Error(settings.refuseCode === 'ACCOUNT_SUSPENDED' ? 'Account suspended.' : 'Service unavailable.');
    error.data = { code: settings.refuseCode };
    return next(error);
  });

  io.on('connection', (socket) => {
    const auth = socket.handshake.auth ?? {};
    // Clients that do not speak the visibility protocol are visible, as they always were.
    const visible = auth.presenceVisibilityProtocol === 1 ? auth.presenceVisible === true : true;
    let lastVisibilitySequence = -1;
    presence.socketConnected(socket, visible);
    socket.on('disconnect', () => presence.socketDisconnected(socket));

    socket.on('presence:subscribe', (payload, ack) => {
      const answer = presence.subscribe(socket, payload);
      if (typeof ack === 'function' && settings.answerPresenceAcks) ack(answer);
    });

    socket.on('presence:visibility', (payload, ack) => {
      const { protocolVersion, sequence, visible: wish } = isObject(payload) ? payload : {};
      const valid = protocolVersion === 1 && Number.isSafeInteger(sequence) && sequence >= 0
        && typeof wish === 'boolean';
      // Only a newer publication changes anything; an older one that arrives late is refused
      // so it cannot undo the newer wish.
      const applied = valid && sequence > lastVisibilitySequence;
      if (applied) {
        lastVisibilitySequence = sequence;
        presence.setVisible(socket, wish);
      }
      if (typeof ack !== 'function' || !settings.answerPresenceAcks) return;
      ack({ protocolVersion: 1, sequence: valid ? sequence : null, visible: valid ? wish : null, ok: applied });
    });

    socket.on('typing', (payload) => {
      if (!isObject(payload) || !isText(payload.conversationId) || typeof payload.isTyping !== 'boolean') return;
      const event = {
        conversationId: payload.conversationId,
        userId: socket.data.userId,
        isTyping: payload.isTyping,
        timestamp: new Date().toISOString(),
      };
      if (relay(socket, 'typing', event) > 0) notify('typing', event);
    });

    for (const name of ['message:read', 'message:delivered']) {
      socket.on(name, (payload) => {
        if (!isObject(payload) || !isText(payload.conversationId)) return;
        const { messageIds } = payload;
        if (!Array.isArray(messageIds) || messageIds.length === 0 || messageIds.length > MAX_MESSAGE_IDS
            || !messageIds.every(isText)) return;
        const event = {
          conversationId: payload.conversationId,
          userId: socket.data.userId,
          messageIds,
          timestamp: new Date().toISOString(),
        };
        const members = membersOf(event.conversationId);
        if (!members || !members.includes(event.userId)) return;
        relay(socket, name, event);
        notify(name, event);
      });
    }

    socket.emit('presence:ready', { protocolVersion: 2, handlerReady: true });
  });

  return {
    presence,
    settings,
    // handler({conversationId, userId, ...}) for 'typing', 'message:read', 'message:delivered',
    // called after a member's mark was accepted. → a remover.
    onClientEvent(event, handler) {
      clientEvents.on(event, handler);
      return () => clientEvents.off(event, handler);
    },
  };
}

module.exports = { installRealtimeFeatures };
