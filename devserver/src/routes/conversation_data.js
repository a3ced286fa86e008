'use strict';

const crypto = require('node:crypto');
const { HttpError } = require('../http/errors');

// The messaging records shared by the conversation, message, group and sync routes. They live
// in store collections, so /__dev/reset wipes them and /__dev/seed can lay them down:
//   chat_conversations  {id, type: "direct"|"group", memberIds, title?, description?, roles?,
//                        createdByUserId?, createdAt?, updatedAt?}
//   chat_messages       {id, conversationId, senderId, content, createdAt, clientId?, replyTo?,
//                        forwardedFrom?, attachments?, reactions?, poll?, contactCard?,
//                        editedAt?, deletedAt?, seq?}
//   chat_user_states    `${conversationId}:${userId}` → {archived, pinned, muted, muteExpiresAt,
//                        removed, clearedAt, unreadCount}
//   chat_blocks         `${blockerId}:${blockedId}` → {blockerId, blockedId, createdAt}
//   chat_attachments    {id, ownerId, ...the attachment as messages carry it}
// Seeded records may leave out any optional field; readers below fill the defaults.
const CONVERSATIONS = 'chat_conversations';
const MESSAGES = 'chat_messages';
const USER_STATES = 'chat_user_states';
const BLOCKS = 'chat_blocks';
const ATTACHMENTS = 'chat_attachments';
const COUNTERS = 'chat_counters';

const OBJECT_ID = /^[0-9a-fA-F]{24}$/;

const newObjectId = () => crypto.randomBytes(12).toString('hex');
const nowIso = () => new Date().toISOString();

const fail = (status, code, message, details) => new HttpError(status, code, message, details);
const validation = (message, details) => fail(422, 'VALIDATION_ERROR', message, details);

// Per messages map (a reset makes a new one): its grouping by conversation, see messagesIn.
const messageIndexes = new WeakMap();

class ChatData {
  constructor(store, realtime) {
    this.store = store;
    this.realtime = realtime;
  }

  conversations() { return this.store.collection(CONVERSATIONS); }
  messages() { return this.store.collection(MESSAGES); }
  userStates() { return this.store.collection(USER_STATES); }
  blocks() { return this.store.collection(BLOCKS); }
  attachments() { return this.store.collection(ATTACHMENTS); }

  // A monotonic sequence across every message change, the order of the sync feed.
  nextSeq() {
    const counters = this.store.collection(COUNTERS);
    const entry = counters.get('messageSeq') ?? { id: 'messageSeq', value: 0 };
    entry.value += 1;
    counters.set('messageSeq', entry);
    return entry.value;
  }

  emit(userId, event, payload) {
    try {
      this.realtime.emitToUser(userId, event, [payload]);
    } catch {
      // A realtime hiccup never undoes a change that is already stored.
    }
  }

  emitToMembers(conversation, event, payload) {
    for (const userId of conversation.memberIds ?? []) this.emit(userId, event, payload);
  }

  // A direct conversation takes no new message while either side blocks the other.
  assertCanSend(conversation, userId) {
    if (conversation.type === 'group') return;
    const other = this.otherMember(conversation, userId);
    if (other === userId) return;
    if (this.isBlocked(userId, other)) {
      throw fail(409, 'DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER', 'You blocked this contact.');
    }
    if (this.isBlocked(other, userId)) throw fail(409, 'DIRECT_CONNECTION_UNAVAILABLE', 'This contact is not available.');
  }

  // Stores a new message: the conversation comes back into every member's list, counts it unread
  // for everyone but the sender, and every member hears 'message:new'.
  addMessage(conversation, message) {
    this.touch(message);
    this.messages().set(message.id, message);
    conversation.updatedAt = message.createdAt;
    for (const memberId of conversation.memberIds ?? []) {
      const state = this.stateOf(conversation.id, memberId);
      state.removed = false;
      if (memberId !== message.senderId) state.unreadCount += 1;
    }
    this.emitToMembers(conversation, 'message:new', this.messageJson(message));
  }

  contact(userId) {
    const user = this.store.getUser(userId);
    if (!user) return { id: userId, name: 'Utilizador' };
    const contact = { id: user.id, name: user.displayName ?? user.name ?? user.username };
    if (typeof user.email === 'string') contact.email = user.email;
    if (Number.isInteger(user.userNumber)) contact.userNumber = user.userNumber;
    if (typeof user.avatarUrl === 'string') contact.avatarUrl = user.avatarUrl;
    return contact;
  }

  // Finds or creates the user's direct conversation with another user (the user alone for the
  // personal conversation) and brings it back into the user's list → {conversation, created}.
  openDirect(userId, recipientId) {
    const memberIds = recipientId === userId ? [userId] : [userId, recipientId];
    let conversation = [...this.conversations().values()].find((c) => c.type !== 'group'
      && sameMembers(c.memberIds ?? [], memberIds));
    const created = !conversation;
    if (created) {
      const at = nowIso();
      conversation = { id: newObjectId(), type: 'direct', memberIds, createdAt: at, updatedAt: at };
      this.conversations().set(conversation.id, conversation);
    }
    this.stateOf(conversation.id, userId).removed = false;
    return { conversation, created };
  }

  // The conversation the user belongs to: 404 when it does not exist, 403 when the user is
  // not a member.
  conversationFor(userId, conversationId) {
    const conversation = this.conversations().get(conversationId);
    if (!conversation) throw fail(404, 'CONVERSATION_NOT_FOUND', 'Conversation not found.');
    if (!(conversation.memberIds ?? []).includes(userId)) {
      throw fail(403, 'CONVERSATION_FORBIDDEN', 'You are not a member of this conversation.');
    }
    return conversation;
  }

  stateOf(conversationId, userId) {
    const key = `${conversationId}:${userId}`;
    let state = this.userStates().get(key);
    if (!state) {
      state = { id: key, conversationId, userId };
      this.userStates().set(key, state);
    }
    state.archived = state.archived === true;
    state.pinned = state.pinned === true;
    state.removed = state.removed === true;
    state.unreadCount = Number.isInteger(state.unreadCount) ? state.unreadCount : 0;
    if (state.muteExpiresAt !== undefined && state.muteExpiresAt !== null
      && Date.parse(state.muteExpiresAt) <= Date.now()) {
      state.muted = false;
      state.muteExpiresAt = null;
    }
    state.muted = state.muted === true;
    state.muteExpiresAt = state.muted ? (state.muteExpiresAt ?? null) : null;
    state.clearedAt = state.clearedAt ?? null;
    return state;
  }

  isBlocked(blockerId, blockedId) {
    return this.blocks().has(`${blockerId}:${blockedId}`);
  }

  otherMember(conversation, userId) {
    return (conversation.memberIds ?? []).find((id) => id !== userId) ?? userId;
  }

  isSelf(conversation) {
    const members = conversation.memberIds ?? [];
    return conversation.type !== 'group' && members.length === 1;
  }

  // The messages of a conversation as the user sees them, oldest first. The history's projection
  // keeps the ones the user hid (marked, so the copy on the computer drops them for good).
  visibleMessages(conversationId, userId, { withHidden = false } = {}) {
    const state = this.stateOf(conversationId, userId);
    const clearedAt = state.clearedAt ? Date.parse(state.clearedAt) : null;
    return this.messagesIn(conversationId)
      .filter((m) => clearedAt === null || Date.parse(m.createdAt) > clearedAt)
      .filter((m) => withHidden || !this.hiddenAt(m, userId))
      .sort(byCreation);
  }

  // Every stored message of one conversation, in no order. A list of many conversations would
  // otherwise scan all messages once per conversation, so they are grouped once and the grouping
  // kept while nothing may have changed: the same store generation and as many messages.
  messagesIn(conversationId) {
    const all = this.messages();
    let index = messageIndexes.get(all);
    if (!index || index.generation !== this.store.generation || index.size !== all.size) {
      const byConversation = new Map();
      for (const message of all.values()) {
        let list = byConversation.get(message.conversationId);
        if (!list) {
          list = [];
          byConversation.set(message.conversationId, list);
        }
        list.push(message);
      }
      index = { generation: this.store.generation, size: all.size, byConversation };
      messageIndexes.set(all, index);
    }
    return index.byConversation.get(conversationId) ?? [];
  }

  // When the user hid the message for themselves, else null.
  hiddenAt(message, userId) {
    return message.hiddenFor?.[userId] ?? null;
  }

  // The conversation object of the create-direct preview and the list.
  conversationJson(conversation, userId) {
    const group = conversation.type === 'group';
    const memberIds = conversation.memberIds ?? [];
    const json = {
      id: conversation.id,
      title: group ? (conversation.title ?? 'Grupo') : this.contact(this.otherMember(conversation, userId)).name,
      type: group ? 'group' : 'direct',
      members: memberIds.map((id) => this.contact(id)),
      updatedAt: conversation.updatedAt ?? conversation.createdAt ?? nowIso(),
    };
    if (this.isSelf(conversation)) json.isSelf = true;
    if (group) {
      json.description = conversation.description ?? null;
      json.createdByUserId = conversation.createdByUserId ?? null;
      json.memberCount = memberIds.length;
      json.currentUserRole = (conversation.roles ?? {})[userId] ?? 'member';
      json.createdAt = conversation.createdAt ?? json.updatedAt;
    }
    return json;
  }

  summaryJson(conversation, userId) {
    const json = this.conversationJson(conversation, userId);
    const visible = this.visibleMessages(conversation.id, userId);
    if (visible.length > 0) json.lastMessage = this.messageJson(visible[visible.length - 1]);
    const state = this.stateOf(conversation.id, userId);
    json.unreadCount = state.unreadCount;
    if (json.type === 'direct') {
      json.isArchived = state.archived;
      json.isPinned = state.pinned;
      json.isMuted = state.muted;
      json.muteExpiresAt = state.muteExpiresAt;
    }
    return json;
  }

  messageJson(message) {
    const deleted = typeof message.deletedAt === 'string';
    const json = {
      id: message.id,
      clientId: message.clientId ?? message.id,
      conversationId: message.conversationId,
      senderId: message.senderId,
      content: deleted ? '' : (message.content ?? ''),
      createdAt: message.createdAt,
      deliveredTo: message.deliveredTo ?? [],
      readBy: message.readBy ?? [],
      reactions: deleted ? [] : reactionsJson(message.reactions ?? []),
      attachments: deleted ? [] : (message.attachments ?? []),
    };
    if (!deleted && message.replyTo) json.replyTo = message.replyTo;
    if (!deleted && message.forwardedFrom) json.forwardedFrom = message.forwardedFrom;
    if (!deleted && message.statusReply) json.statusReply = { ...message.statusReply };
    if (!deleted && message.poll) json.poll = pollJson(message.poll);
    if (!deleted && message.contactCard) json.contactCard = { ...message.contactCard };
    if (!deleted && message.liveLocation) json.liveLocation = { ...message.liveLocation };
    if (message.editedAt) json.editedAt = message.editedAt;
    if (deleted) json.deletedAt = message.deletedAt;
    return json;
  }

  // A message the user may act on: 404 when it is unknown or in a conversation the user does
  // not belong to (so ids of other people's chats reveal nothing).
  messageFor(userId, messageId) {
    const message = this.messages().get(messageId);
    const conversation = message && this.conversations().get(message.conversationId);
    if (!message || !conversation || !(conversation.memberIds ?? []).includes(userId)) {
      throw fail(404, 'MESSAGE_NOT_FOUND', 'Message not found.');
    }
    return { message, conversation };
  }

  // Records a change of a message for the sync feed.
  touch(message) {
    message.seq = this.nextSeq();
  }
}

function sameMembers(a, b) {
  return a.length === b.length && a.every((id) => b.includes(id));
}

function byCreation(a, b) {
  const delta = Date.parse(a.createdAt) - Date.parse(b.createdAt);
  if (delta !== 0) return delta;
  return (a.seq ?? 0) - (b.seq ?? 0);
}

// Stored reactions are one entry per user; the wire groups them by emoji in first-use order.
function reactionsJson(reactions) {
  const byEmoji = new Map();
  for (const { userId, emoji } of reactions) {
    if (!byEmoji.has(emoji)) byEmoji.set(emoji, []);
    byEmoji.get(emoji).push(userId);
  }
  return [...byEmoji].map(([emoji, userIds]) => ({ emoji, userIds }));
}

// A stored poll {question, options:[{id,label}], votes:{userId: optionId}, revision} as the wire
// carries it. Only with `userId` does it state that user's own choice ("myOptionId", null when
// none): a copy that goes to every member must never carry one member's vote.
function pollJson(poll, userId) {
  const votes = Object.values(poll.votes ?? {});
  const json = {
    question: poll.question,
    options: poll.options.map(({ id, label }) => ({ id, label, votes: votes.filter((v) => v === id).length })),
    totalVotes: votes.length,
    revision: poll.revision ?? 0,
  };
  if (userId !== undefined) json.myOptionId = (poll.votes ?? {})[userId] ?? null;
  return json;
}

// `limit` of a page: absent gives the default, else an integer from 1 to 100.
function readLimit(query, fallback = 30) {
  const raw = query.get('limit');
  if (raw === null) return fallback;
  if (!/^\d{1,3}$/.test(raw) || Number(raw) < 1 || Number(raw) > 100) {
    throw validation('"limit" must be an integer from 1 to 100.');
  }
  return Number(raw);
}

module.exports = {
  ChatData, OBJECT_ID, newObjectId, nowIso, fail, validation, readLimit, reactionsJson, pollJson,
};
