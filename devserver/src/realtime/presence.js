'use strict';

const crypto = require('node:crypto');

const PRESENCE = 'realtime_presence';
const MAX_BATCH = 50;
const watchRoom = (userId) => `presence-watch:${userId}`;

// Who is online, as the presence protocol reports it. A user is online while at least one of
// their sockets is connected and visible. Each user's states are ordered by an epoch (a UUID
// for this run of the presence service, new after /__dev/reset) and a revision that grows by
// one with every change; revisions travel as decimal texts because clients hold them as big
// integers. Records live in the store so /__dev/state shows them and reset forgets them.
class PresenceService {
  constructor({ io, store }) {
    this.io = io;
    this.store = store;
    this.sockets = new Map(); // userId → Map(socketId → visible)
  }

  records() { return this.store.collection(PRESENCE); }

  record(userId) {
    let record = this.records().get(userId);
    if (!record) {
      record = {
        id: userId,
        userId,
        status: 'offline',
        lastSeen: null,
        lastSeenBasis: null,
        epoch: crypto.randomUUID(),
        revision: '0',
        timestamp: new Date().toISOString(),
      };
      this.records().set(userId, record);
    }
    return record;
  }

  // The presence map sent on the wire, in the key order clients read it.
  wire(userId) {
    const { status, lastSeen, timestamp, epoch, revision, lastSeenBasis } = this.record(userId);
    const presence = { userId, status, timestamp, epoch, revision };
    if (status === 'offline') {
      presence.lastSeen = lastSeen;
      presence.lastSeenBasis = lastSeenBasis;
    }
    return presence;
  }

  socketConnected(socket, visible) {
    const userId = socket.data.userId;
    if (!this.sockets.has(userId)) this.sockets.set(userId, new Map());
    this.sockets.get(userId).set(socket.id, visible);
    this.refresh(userId, 'background');
  }

  socketDisconnected(socket) {
    const userId = socket.data.userId;
    const mine = this.sockets.get(userId);
    if (!mine) return;
    mine.delete(socket.id);
    if (mine.size === 0) this.sockets.delete(userId);
    this.refresh(userId, 'disconnect');
  }

  setVisible(socket, visible) {
    const mine = this.sockets.get(socket.data.userId);
    if (!mine || !mine.has(socket.id)) return;
    mine.set(socket.id, visible);
    this.refresh(socket.data.userId, 'background');
  }

  // Recomputes the status; on a change, raises the revision and pushes the new state to every
  // socket that subscribed to this user. `basis` is why an online user went offline.
  refresh(userId, basis) {
    const mine = this.sockets.get(userId);
    const online = !!mine && [...mine.values()].some((visible) => visible);
    const record = this.record(userId);
    const status = online ? 'online' : 'offline';
    if (record.status === status) return;
    const now = new Date().toISOString();
    record.status = status;
    record.timestamp = now;
    record.revision = (BigInt(record.revision) + 1n).toString();
    if (status === 'offline') {
      // A socket left while hidden: the user had already gone when they hid.
      record.lastSeen = now;
      record.lastSeenBasis = mine ? 'background' : basis;
    }
    this.io.to(watchRoom(userId)).emit('presence:update', this.wire(userId));
  }

  // `presence:subscribe` → the acknowledgement: every asked user's presence, and from now on
  // that user's changes pushed to this socket as `presence:update`.
  subscribe(socket, payload) {
    const requestId = typeof payload?.requestId === 'string' ? payload.requestId : null;
    const refuse = (message) => ({
      requestId, protocolVersion: 2, ok: false, error: { code: 'invalid_request', message },
    });
    if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) {
      return refuse('The payload must be an object.');
    }
    if (!requestId) return refuse('"requestId" must be a text.');
    const { userIds } = payload;
    if (!Array.isArray(userIds) || userIds.length > MAX_BATCH
        || !userIds.every((id) => typeof id === 'string' && id.length > 0)) {
      return refuse(`"userIds" must be a list of at most ${MAX_BATCH} user ids.`);
    }
    const unique = [...new Set(userIds)];
    for (const userId of unique) socket.join(watchRoom(userId));
    return { requestId, protocolVersion: 2, ok: true, presences: unique.map((id) => this.wire(id)) };
  }
}

module.exports = { PresenceService, PRESENCE, MAX_BATCH, watchRoom };
