'use strict';

// In-process messaging hooks: who wants to hear of every stored message (archive rules, the demo's
// answering user), and the one way code outside a request sends a message as a user, through the
// same checks, counters and events as POST /api/v1/messages.
class ChatHub {
  constructor({ log = () => {} } = {}) {
    this._listeners = new Set();
    this._sender = null;
    this._actions = null;
    this._log = log;
  }

  // listener({message, conversation}) after a message was stored and announced → a remover.
  onMessage(listener) {
    this._listeners.add(listener);
    return () => this._listeners.delete(listener);
  }

  messageStored(message, conversation) {
    for (const listener of [...this._listeners]) {
      try {
        listener({ message, conversation });
      } catch (error) {
        // A listener's failure never undoes a message that is already stored.
        this._log(`devserver: a message listener failed: ${error.stack || error}`);
      }
    }
  }

  provideSender(send) {
    this._sender = send;
  }

  // → the stored message's reply ({status, body}); throws the route's errors.
  send(userId, body) {
    if (!this._sender) throw new Error('No message route is registered.');
    return this._sender(userId, body);
  }

  // The message routes' edit, reaction, vote and marks, for code outside a request:
  // {edit, react, vote, mark}.
  provideActions(actions) {
    this._actions = actions;
  }

  // Edits a message as its sender would → the message's wire; throws the route's errors.
  edit(userId, messageId, content) {
    if (!this._actions) throw new Error('No message route is registered.');
    return this._actions.edit(userId, messageId, content);
  }

  // Sets the user's reaction on a message as PUT …/reaction would → the message's wire.
  react(userId, messageId, emoji) {
    if (!this._actions) throw new Error('No message route is registered.');
    return this._actions.react(userId, messageId, emoji);
  }

  // Records the user's delivery or read mark ('delivered' or 'read') on messages of a
  // conversation, as their device's 'message:delivered' / 'message:read' would.
  mark(userId, conversationId, messageIds, type) {
    if (!this._actions?.mark) throw new Error('No message route is registered.');
    return this._actions.mark(userId, conversationId, messageIds, type);
  }

  // Casts or changes the user's vote on a poll as PUT …/poll/vote would → the poll's wire.
  vote(userId, messageId, optionId) {
    if (!this._actions?.vote) throw new Error('No message route is registered.');
    return this._actions.vote(userId, messageId, optionId);
  }
}

module.exports = { ChatHub };
