'use strict';

const crypto = require('node:crypto');

// Everything the development backend knows lives here, in memory, so a test can wipe it
// with reset() and start from nothing. Users and sessions are first-class because every
// authenticated route and the socket handshake need them; later features keep their
// records in named collections (collection('conversations')) instead of new fields.
class Store {
  constructor({ now = () => new Date() } = {}) {
    this._now = now;
    // Raised around everything that may change a record (every request other than a read, every
    // client event of a socket but presence and typing), so a reader may keep what it derived
    // from the records for as long as the generation stays the same.
    this.generation = 0;
    this._changeListeners = [];
    this.reset();
  }

  changed() {
    this.generation += 1;
    for (const listener of this._changeListeners) listener();
  }

  // Called after every change (see changed()); never with the change half done.
  onChanged(listener) {
    this._changeListeners.push(listener);
  }

  reset() {
    this.changed();
    this.users = new Map();
    this.sessions = new Map();
    this._sessionByAccessToken = new Map();
    this._collections = new Map();
  }

  // A named map of id → record, created on first use.
  collection(name) {
    let records = this._collections.get(name);
    if (!records) {
      records = new Map();
      this._collections.set(name, records);
    }
    return records;
  }

  // Server ids are 24 lower-case hex digits, as the client checks them.
  newId() {
    return crypto.randomBytes(12).toString('hex');
  }

  addUser(fields) {
    const { id, ...rest } = fields;
    const user = { id: id ?? this.newId(), ...rest };
    if (typeof user.username !== 'string' || user.username.length === 0) {
      throw new Error('A user needs a username.');
    }
    if (this.users.has(user.id)) throw new Error(`User id ${user.id} already exists.`);
    if (this.findUserByUsername(user.username)) throw new Error(`Username ${user.username} is taken.`);
    this.users.set(user.id, user);
    return user;
  }

  getUser(id) {
    return this.users.get(id) ?? null;
  }

  findUserByUsername(username) {
    for (const user of this.users.values()) {
      if (user.username === username) return user;
    }
    return null;
  }

  // Opens a session for a user with a fresh access token (or the one given, so a test
  // can use a token it chose).
  createSession(userId, { accessToken } = {}) {
    if (!this.users.has(userId)) throw new Error(`No user ${userId}.`);
    const token = accessToken ?? crypto.randomBytes(32).toString('base64url');
    if (this._sessionByAccessToken.has(token)) throw new Error('Access token already in use.');
    const session = {
      id: this.newId(),
      userId,
      accessToken: token,
      createdAt: this._now().toISOString(),
    };
    this.sessions.set(session.id, session);
    this._sessionByAccessToken.set(token, session.id);
    return session;
  }

  endSession(sessionId) {
    const session = this.sessions.get(sessionId);
    if (!session) return false;
    this.sessions.delete(sessionId);
    this._sessionByAccessToken.delete(session.accessToken);
    return true;
  }

  // → {user, session} for a live access token, else null.
  authenticate(accessToken) {
    if (typeof accessToken !== 'string' || accessToken.length === 0) return null;
    const session = this.sessions.get(this._sessionByAccessToken.get(accessToken));
    if (!session) return null;
    const user = this.users.get(session.userId);
    return user ? { user, session } : null;
  }

  snapshot() {
    const collections = {};
    for (const [name, records] of this._collections) collections[name] = [...records.values()];
    return {
      users: [...this.users.values()],
      sessions: [...this.sessions.values()],
      collections,
    };
  }
}

module.exports = { Store };
