'use strict';

const fs = require('node:fs');
const path = require('node:path');

// Keeps the backend's sign-ins in a file between runs, as a real server keeps its accounts and
// sessions: a client restarted against a restarted backend finds its session still valid. Only
// who may sign in and who is signed in is kept (users, their access tokens and the account
// sessions with their refresh tokens); conversations and everything else start again from the
// seed. The file holds live tokens, so it is written for its owner only.
const KEPT_COLLECTIONS = ['auth_accounts', 'auth_sessions', 'auth_refresh_tokens'];
const WRITE_DELAY_MS = 200;

class SignInKeeper {
  constructor(store, file) {
    this.store = store;
    this.file = file;
    this._timer = null;
    this._written = null;
  }

  // Adds what the file kept to the store (after the seed: a seeded user is the same user).
  restore() {
    let kept;
    try {
      kept = JSON.parse(fs.readFileSync(this.file, 'utf8'));
    } catch (error) {
      if (error.code === 'ENOENT') return 0;
      throw new Error(`cannot read the kept sign-ins in ${this.file}: ${error.message}`);
    }
    for (const user of kept.users ?? []) {
      if (!this.store.users.has(user.id) && !this.store.findUserByUsername(user.username)) {
        this.store.users.set(user.id, user);
      }
    }
    let sessions = 0;
    for (const session of kept.sessions ?? []) {
      if (!this.store.users.has(session.userId) || this.store.sessions.has(session.id)) continue;
      this.store.sessions.set(session.id, session);
      this.store._sessionByAccessToken.set(session.accessToken, session.id);
      sessions += 1;
    }
    for (const name of KEPT_COLLECTIONS) {
      const records = this.store.collection(name);
      for (const [key, record] of kept.collections?.[name] ?? []) {
        if (!records.has(key)) records.set(key, record);
      }
    }
    this._written = this._text();
    return sessions;
  }

  // Writes the file shortly after every change of the store, and at once on flush().
  start() {
    this.store.onChanged(() => {
      if (this._timer !== null) return;
      this._timer = setTimeout(() => {
        this._timer = null;
        this.flush();
      }, WRITE_DELAY_MS);
      this._timer.unref?.();
    });
  }

  flush() {
    if (this._timer !== null) {
      clearTimeout(this._timer);
      this._timer = null;
    }
    const text = this._text();
    if (text === this._written) return;
    fs.mkdirSync(path.dirname(this.file), { recursive: true, mode: 0o700 });
    const temporary = `${this.file}.${process.pid}.tmp`;
    fs.writeFileSync(temporary, text, { mode: 0o600 });
    fs.renameSync(temporary, this.file);
    this._written = text;
  }

  _text() {
    const collections = {};
    for (const name of KEPT_COLLECTIONS) collections[name] = [...this.store.collection(name).entries()];
    // The people who are signed in or have an account: the rest comes from the seed.
    const kept = new Set([...this.store.sessions.values()].map((session) => session.userId));
    for (const account of this.store.collection('auth_accounts').values()) kept.add(account.userId);
    return JSON.stringify({
      version: 1,
      users: [...this.store.users.values()].filter((user) => kept.has(user.id)),
      sessions: [...this.store.sessions.values()],
      collections,
    });
  }
}

module.exports = { SignInKeeper };
