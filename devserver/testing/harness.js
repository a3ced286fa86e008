'use strict';

const { createServer } = require('../src/server');
const { io: connectSocket } = require('socket.io-client');

// Starts an in-process backend on a free loopback port; stop() closes it and any
// client sockets the test opened through it.
async function startServer(options = {}) {
  const server = createServer({ log: () => {}, ...options });
  const { url, port } = await server.listen(0, '127.0.0.1');
  const sockets = [];

  async function request(method, path, { body, json, headers = {} } = {}) {
    const init = { method, headers: { ...headers } };
    if (json !== undefined) {
      init.body = JSON.stringify(json);
      init.headers['content-type'] = 'application/json';
    } else if (body !== undefined) {
      init.body = body;
    }
    const response = await fetch(url + path, init);
    const text = await response.text();
    return { status: response.status, headers: response.headers, body: text ? JSON.parse(text) : undefined };
  }

  // → the connected socket, or rejects with the connect error.
  function connect(auth) {
    const socket = connectSocket(url, { auth, transports: ['websocket'], reconnection: false, forceNew: true });
    sockets.push(socket);
    return new Promise((resolve, reject) => {
      socket.once('connect', () => resolve(socket));
      socket.once('connect_error', (error) => reject(error));
    });
  }

  return {
    server,
    url,
    port,
    request,
    connect,
    async stop() {
      for (const socket of sockets) socket.disconnect();
      await server.close();
    },
  };
}

// Timers a test moves by hand, for the server's own delayed work (createServer's `timers`):
// advance(ms) runs, in time order, everything that falls due meanwhile.
class ManualTimers {
  constructor() {
    this.now = 0;
    this.pending = new Map();
    this._nextId = 1;
    this.setTimeout = (callback, ms) => this._add(callback, ms, null);
    this.setInterval = (callback, ms) => this._add(callback, ms, ms);
    this.clearTimeout = (id) => this.pending.delete(id);
    this.clearInterval = this.clearTimeout;
  }

  _add(callback, ms, every) {
    const id = this._nextId;
    this._nextId += 1;
    this.pending.set(id, { at: this.now + ms, callback, every });
    return id;
  }

  advance(ms) {
    const until = this.now + ms;
    for (;;) {
      let next = null;
      for (const [id, timer] of this.pending) {
        if (timer.at <= until && (next === null || timer.at < next[1].at)) next = [id, timer];
      }
      if (next === null) break;
      const [id, timer] = next;
      this.now = timer.at;
      if (timer.every === null) this.pending.delete(id);
      else timer.at += Math.max(1, timer.every);
      timer.callback();
    }
    this.now = until;
  }
}

// → a promise of the next `event` the socket hears (its first argument).
const nextEvent = (socket, event) => new Promise((resolve) => socket.once(event, resolve));

// The capability headers a current client sends with every history request, each switched on:
// the history routes answer only to a client that announces them all.
const HISTORY_CAPABILITIES = Object.fromEntries([
  'X-Trivalo-Voice-Notes', 'X-Trivalo-Status-Replies', 'X-Trivalo-Polls', 'X-Trivalo-Contact-Cards',
  'X-Trivalo-Inbox-Eligibility',
].map((name) => [name, '1']));

// The people and conversations the history tests seed: Ana and Rui's direct chat, a group of theirs,
// and Rui and Eva's chat, which Ana must never see. Messages are numbered: message n is sent at
// second n, and its id is n padded to an object id.
const HISTORY_PEOPLE = {
  ANA: 'a1a1a1a1a1a1a1a1a1a1a1a1',
  RUI: 'b1b1b1b1b1b1b1b1b1b1b1b1',
  EVA: 'c1c1c1c1c1c1c1c1c1c1c1c1',
  DIRECT: 'd1d1d1d1d1d1d1d1d1d1d1d1',
  GROUP: 'e1e1e1e1e1e1e1e1e1e1e1e1',
  OTHERS: 'f1f1f1f1f1f1f1f1f1f1f1f1',
};
const historyTime = (second) => new Date(Date.UTC(2026, 2, 1, 10, 0, second)).toISOString();
const historyMessageId = (n) => `${String(n).padStart(2, '0')}`.padEnd(24, '0');
const historyMessage = (n, conversationId, senderId) => ({
  id: historyMessageId(n), conversationId, senderId, content: `m${n}`, createdAt: historyTime(n),
});

module.exports = {
  startServer, ManualTimers, nextEvent, HISTORY_CAPABILITIES, HISTORY_PEOPLE, historyTime, historyMessageId, historyMessage,
};
