'use strict';

const { reply } = require('../http/respond');
const { badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');
const {
  ChatData, newObjectId, nowIso, fail, validation, readLimit, reactionsJson, pollJson,
} = require('./conversation_data');

const MAX_CONTENT = 10000;
const DELETE_WINDOW_MS = 24 * 60 * 60 * 1000;
// Send failures queued by tests (key user id): {id, items: [{status, code, dropAnswer}]}.
const SEND_FAILURES = 'message_send_failures';

// Message pages, sending (one stored message per sender and client id; text, a poll or a contact
// card), editing, deleting for everyone, reactions, poll votes, and the sync feed of every change
// in the user's conversations.
function register(router, { store, realtime, devControl, chatHub, changeOutsideRequest }) {
  const data = new ChatData(store, realtime);
  const sendFailures = () => store.collection(SEND_FAILURES);

  // The next failure a test queued for this user's sends, consumed.
  const takeSendFailure = (userId) => {
    const queue = sendFailures().get(userId);
    if (!queue || queue.items.length === 0) return null;
    return queue.items.shift();
  };

  // A member's delivery and read marks land on the messages they name: each newly marked message
  // is recorded for the sync feed and its sender hears 'message:receipt' with the updated copy. A
  // read also lowers the reader's unread count to what is still unread there, so the count a list
  // shows (and finds again after a restart) clears as the chat is read. Own messages, tombstones,
  // unknown ids and repeated marks change nothing.
  const MARKS = { 'message:delivered': ['deliveredTo', 'delivered'], 'message:read': ['readBy', 'read'] };
  // → whether anything changed.
  const applyMarks = (event, userId, conversationId, messageIds) => {
    const [field, type] = MARKS[event];
    const conversation = data.conversations().get(conversationId);
    if (!conversation || !(conversation.memberIds ?? []).includes(userId)) return false;
    let changed = false;
    for (const messageId of messageIds) {
      const message = data.messages().get(messageId);
      if (!message || message.conversationId !== conversationId || message.senderId === userId) continue;
      if (message.deletedAt) continue;
      message[field] = message[field] ?? [];
      if (message[field].includes(userId)) continue;
      message[field].push(userId);
      // Whoever has read a message has received it.
      if (type === 'read' && !(message.deliveredTo ?? []).includes(userId)) {
        message.deliveredTo = [...(message.deliveredTo ?? []), userId];
      }
      data.touch(message);
      changed = true;
      data.emit(message.senderId, 'message:receipt', { conversationId, type, message: data.messageJson(message) });
    }
    if (type === 'read') {
      const state = data.stateOf(conversationId, userId);
      const unread = data.visibleMessages(conversationId, userId)
        .filter((m) => m.senderId !== userId && !m.deletedAt && !(m.readBy ?? []).includes(userId)).length;
      // A seeded count may say less than the messages do; a read never raises it.
      if (unread < state.unreadCount) {
        state.unreadCount = unread;
        changed = true;
      }
    }
    return changed;
  };
  for (const event of Object.keys(MARKS)) {
    realtime?.onClientEvent?.(event, ({ conversationId, userId, messageIds }) => {
      // A mark arrives outside any request. One that changed something counts as a change, so
      // the sync feeds of the sender and of the reader move and both hear 'history:changed';
      // a repeated one (a client sends its marks again after every reconnection) costs nothing.
      if (applyMarks(event, userId, conversationId, messageIds)) changeOutsideRequest?.(() => {});
    });
  }

  router.get('/api/v1/conversations/:conversationId/messages', ({ requireUser, params, query }) => {
    const user = requireUser();
    const conversation = data.conversationFor(user.id, params.conversationId);
    const limit = readLimit(query);
    const visible = data.visibleMessages(conversation.id, user.id);
    let end = visible.length;
    const before = query.get('before');
    if (before !== null) {
      end = visible.findIndex((m) => m.id === before);
      if (end < 0) throw validation('"before" is not a message of this conversation.');
    }
    const start = Math.max(0, end - limit);
    const items = visible.slice(start, end);
    const hasMore = start > 0;
    return {
      items: items.map((m) => data.messageJson(m)),
      nextCursor: hasMore ? items[0].id : null,
      hasMore,
    };
  });

  router.post('/api/v1/messages', ({ requireUser, body, res }) => {
    const user = requireUser();
    const failure = takeSendFailure(user.id);
    if (failure && !failure.dropAnswer) {
      throw fail(failure.status, failure.code ?? 'MESSAGE_SEND_FAILED', 'Failure requested by a test.');
    }
    const answer = send(user, body);
    if (failure?.dropAnswer) {
      // The message stays stored; the client sees the connection end without an answer.
      res.destroy();
      return undefined;
    }
    return answer;
  });

  // Stores one message (text, a poll or a contact card) → its reply.
  const send = (user, body) => {
    if (typeof body !== 'object' || body === null || Array.isArray(body)) throw validation('The body must be an object.');
    const { conversationId, clientId } = body;
    if (typeof conversationId !== 'string' || conversationId.length === 0) {
      throw validation('"conversationId" must be a non-empty string.');
    }
    if (typeof clientId !== 'string' || clientId.trim().length === 0) {
      throw validation('"clientId" must be a non-empty string.');
    }
    const poll = body.poll === undefined ? null : readPoll(body.poll);
    const contactCard = body.contactCard === undefined ? null : readContactCard(data, body.contactCard);
    if (poll && contactCard) throw validation('A message carries a poll or a contact card, not both.');
    let content;
    if (poll) {
      content = poll.question;
    } else if (contactCard) {
      content = `Contato: ${contactCard.name}`;
    } else {
      if (typeof body.content !== 'string') throw validation('"content" must be a string.');
      content = body.content.trim();
    }
    const attachmentIds = body.attachments ?? [];
    if (!Array.isArray(attachmentIds) || attachmentIds.some((id) => typeof id !== 'string' || id.length === 0)) {
      throw validation('"attachments" must be an array of attachment ids.');
    }
    if ((poll || contactCard)
      && (attachmentIds.length > 0 || (body.replyTo ?? null) !== null || (body.forwardedFrom ?? null) !== null)) {
      throw validation('A poll or a contact card is sent on its own.');
    }
    if (content.length === 0 && attachmentIds.length === 0) throw validation('A message needs text or attachments.');
    if (content.length > MAX_CONTENT) throw validation(`A message holds at most ${MAX_CONTENT} characters.`);

    const conversation = data.conversationFor(user.id, conversationId);

    // The same send repeated (its answer was lost) is the same message.
    const existing = [...data.messages().values()].find((m) => m.senderId === user.id && m.clientId === clientId);
    if (existing) {
      if (existing.conversationId !== conversation.id) {
        throw fail(409, 'CLIENT_ID_CONFLICT', 'This client id was used for another conversation.');
      }
      return reply(200, data.messageJson(existing));
    }

    data.assertCanSend(conversation, user.id);

    const attachments = attachmentIds.map((id) => {
      const attachment = data.attachments().get(id);
      if (!attachment || attachment.ownerId !== user.id) throw validation(`Unknown attachment ${id}.`);
      const upload = store.collection('attachment_uploads').get(id);
      if (upload && !upload.completed) throw validation(`Attachment ${id} is not uploaded yet.`);
      return attachment;
    });
    const replyTo = readReply(data, conversation, body.replyTo);
    const forwardedFrom = readForward(data, user, body.forwardedFrom);

    const at = nowIso();
    // Only now is the send certain: a completed upload becomes attached to this message.
    const attachmentWires = attachments.map((attachment) => {
      if (attachment.status === 'uploaded') {
        attachment.status = 'attached';
        attachment.updatedAt = at;
      }
      const { ownerId, ...wire } = attachment;
      return wire;
    });
    const message = {
      id: newObjectId(),
      clientId,
      conversationId: conversation.id,
      senderId: user.id,
      content,
      createdAt: at,
      deliveredTo: [],
      readBy: [],
      reactions: [],
      attachments: attachmentWires,
    };
    if (replyTo) message.replyTo = replyTo;
    if (forwardedFrom) message.forwardedFrom = forwardedFrom;
    if (poll) message.poll = poll;
    if (contactCard) message.contactCard = contactCard;
    data.addMessage(conversation, message);
    chatHub?.messageStored(message, conversation);
    return reply(201, data.messageJson(message));
  };
  chatHub?.provideSender((userId, body) => {
    const user = store.getUser(userId);
    if (!user) throw fail(404, 'USER_NOT_FOUND', 'No such user.');
    return send(user, body);
  });

  const edit = (user, messageId, body) => {
    const { message, conversation } = data.messageFor(user.id, messageId);
    if (message.senderId !== user.id) throw fail(403, 'MESSAGE_FORBIDDEN', 'Only the sender may edit a message.');
    if (message.deletedAt) throw fail(409, 'MESSAGE_DELETED', 'The message was deleted.');
    if (message.poll || message.contactCard || message.liveLocation) {
      throw fail(409, 'MESSAGE_NOT_EDITABLE', 'A poll, a contact card or a live location cannot be edited.');
    }
    if (typeof body?.content !== 'string' || body.content.trim().length === 0) {
      throw validation('"content" must be a non-empty string.');
    }
    const content = body.content.trim();
    if (content.length > MAX_CONTENT) throw validation(`A message holds at most ${MAX_CONTENT} characters.`);
    message.content = content;
    message.editedAt = nowIso();
    data.touch(message);
    data.emitToMembers(conversation, 'message:edited', { conversationId: conversation.id, message: data.messageJson(message) });
    return data.messageJson(message);
  };
  router.patch('/api/v1/messages/:messageId', ({ requireUser, params, body }) => edit(requireUser(), params.messageId, body));

  router.patch('/api/v1/messages/:messageId/delete', ({ requireUser, params }) => {
    const user = requireUser();
    const { message, conversation } = data.messageFor(user.id, params.messageId);
    if (message.senderId !== user.id) throw fail(403, 'MESSAGE_FORBIDDEN', 'Only the sender may delete a message for everyone.');
    if (!message.deletedAt) {
      const sentAt = Date.parse(message.createdAt);
      if (Number.isNaN(sentAt)) throw fail(409, 'MESSAGE_DELETE_TIME_UNAVAILABLE', 'The message time is unknown.');
      if (Date.now() - sentAt > DELETE_WINDOW_MS) {
        throw fail(403, 'MESSAGE_DELETE_WINDOW_EXPIRED', 'Messages can be deleted for everyone only within 24 hours.');
      }
      message.deletedAt = nowIso();
      message.reactions = [];
      data.touch(message);
      data.emitToMembers(conversation, 'message:deleted', {
        conversationId: conversation.id, messageId: message.id, message: data.messageJson(message),
      });
    }
    return data.messageJson(message);
  });

  const reactionTarget = (user, messageId) => {
    const found = data.messageFor(user.id, messageId);
    if (found.message.deletedAt) throw fail(409, 'MESSAGE_DELETED', 'The message was deleted.');
    return found;
  };

  const reactionChanged = (conversation, message) => {
    data.touch(message);
    data.emitToMembers(conversation, 'message:reaction', {
      conversationId: conversation.id, messageId: message.id, reactions: reactionsJson(message.reactions ?? []),
    });
  };

  // One reaction per user: a new emoji replaces the user's previous one.
  const react = (user, messageId, emoji) => {
    const { message, conversation } = reactionTarget(user, messageId);
    if (typeof emoji !== 'string' || emoji.trim().length === 0 || [...emoji].length > 16) {
      throw validation('"emoji" must be one emoji.');
    }
    message.reactions = (message.reactions ?? []).filter((r) => r.userId !== user.id);
    message.reactions.push({ userId: user.id, emoji });
    reactionChanged(conversation, message);
    return data.messageJson(message);
  };
  router.put('/api/v1/messages/:messageId/reaction', ({ requireUser, params, body }) => (
    react(requireUser(), params.messageId, body?.emoji)));

  const userCalled = (userId) => {
    const user = store.getUser(userId);
    if (!user) throw fail(404, 'USER_NOT_FOUND', 'No such user.');
    return user;
  };
  chatHub?.provideActions({
    edit: (userId, messageId, content) => edit(userCalled(userId), messageId, { content }),
    react: (userId, messageId, emoji) => react(userCalled(userId), messageId, emoji),
    vote: (userId, messageId, optionId) => vote(userCalled(userId), messageId, optionId),
    mark: (userId, conversationId, messageIds, type) => applyMarks(`message:${type}`, userId, conversationId, messageIds),
  });

  router.delete('/api/v1/messages/:messageId/reaction', ({ requireUser, params }) => {
    const user = requireUser();
    const { message, conversation } = reactionTarget(user, params.messageId);
    const before = (message.reactions ?? []).length;
    message.reactions = (message.reactions ?? []).filter((r) => r.userId !== user.id);
    if (message.reactions.length !== before) reactionChanged(conversation, message);
    return data.messageJson(message);
  });

  // Delete for me: the others keep the message.
  router.delete('/api/v1/messages/:messageId/visibility', ({ requireUser, params }) => {
    const user = requireUser();
    const { message } = data.messageFor(user.id, params.messageId);
    message.hiddenFor = { ...(message.hiddenFor ?? {}) };
    message.hiddenFor[user.id] = message.hiddenFor[user.id] ?? nowIso();
    return undefined;
  });

  const pollOf = (user, messageId) => {
    const found = data.messageFor(user.id, messageId);
    if (!found.message.poll || found.message.deletedAt) throw fail(404, 'POLL_NOT_FOUND', 'This message has no poll.');
    return found;
  };

  // The poll with the caller's own choice.
  router.get('/api/v1/messages/:messageId/poll', ({ requireUser, params }) => {
    const user = requireUser();
    return pollJson(pollOf(user, params.messageId).message.poll, user.id);
  });

  // One vote per member: a new choice replaces the previous one. Every member hears the new
  // counts (without anyone's choice); the voter gets them with their own.
  router.put('/api/v1/messages/:messageId/poll/vote', ({ requireUser, params, body }) =>
    vote(requireUser(), params.messageId, body?.optionId));

  const vote = (user, messageId, optionId) => {
    const { message, conversation } = pollOf(user, messageId);
    const { poll } = message;
    if (typeof optionId !== 'string' || !poll.options.some((o) => o.id === optionId)) {
      throw validation('"optionId" must be an option of this poll.');
    }
    poll.votes = poll.votes ?? {};
    if (poll.votes[user.id] !== optionId) {
      poll.votes[user.id] = optionId;
      poll.revision = (poll.revision ?? 0) + 1;
      data.touch(message);
      data.emitToMembers(conversation, 'poll:updated', {
        conversationId: conversation.id, messageId: message.id, poll: pollJson(poll),
      });
    }
    return pollJson(poll, user.id);
  };

  // Every message of the user's conversations in the order of its latest change; the cursor is
  // the change sequence of the last message handed out.
  router.get('/api/v1/sync/messages', ({ requireUser, query }) => {
    const user = requireUser();
    const limit = readLimit(query);
    const after = query.get('after');
    let afterSeq = 0;
    if (after !== null && after !== '') {
      if (!/^\d{1,15}$/.test(after)) throw validation('"after" is not a sync cursor.');
      afterSeq = Number(after);
    }
    const mine = new Set([...data.conversations().values()]
      .filter((c) => (c.memberIds ?? []).includes(user.id)).map((c) => c.id));
    const changed = [...data.messages().values()]
      .filter((m) => mine.has(m.conversationId))
      .map((m) => {
        if (m.seq === undefined) data.touch(m);
        return m;
      })
      .filter((m) => m.seq > afterSeq)
      .sort((a, b) => a.seq - b.seq);
    const page = changed.slice(0, limit);
    const hasMore = changed.length > limit;
    return {
      messages: page.map((m) => data.messageJson(m)),
      nextCursor: page.length > 0 ? String(page[page.length - 1].seq) : (after || null),
      hasMore,
    };
  });

  if (!devControl) return;

  // Queues failures for a user's next sends: {userId, status, code?, times, dropAnswer?}. A
  // failure answers `status` with `code` and stores nothing; with dropAnswer the message is
  // stored and the connection closed unanswered (a client then resends with the same client id).
  router.post('/__dev/messages/failures', guarded(({ body }) => {
    const { userId, status, code, times = 1, dropAnswer = false } = body ?? {};
    if (typeof userId !== 'string' || userId.length === 0) throw badRequest('"userId" must be a string.');
    if (typeof dropAnswer !== 'boolean') throw badRequest('"dropAnswer" must be a boolean.');
    if (!dropAnswer && (!Number.isInteger(status) || status < 400 || status > 599)) {
      throw badRequest('"status" must be 400 to 599.');
    }
    if (code !== undefined && typeof code !== 'string') throw badRequest('"code" must be a string.');
    if (!Number.isInteger(times) || times < 1 || times > 1000) throw badRequest('"times" must be 1 to 1000.');
    const queue = sendFailures().get(userId) ?? { id: userId, items: [] };
    for (let i = 0; i < times; i += 1) queue.items.push({ status, code, dropAnswer });
    sendFailures().set(userId, queue);
    return { queued: queue.items.length };
  }));
}

const POLL_QUESTION_MAX = 255;
const POLL_OPTION_MAX = 100;

// {question, options: [text]} → the stored poll: texts trimmed, 2 to 12 options, ids "o1", "o2"…
function readPoll(value) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw validation('"poll" must be an object.');
  const question = typeof value.question === 'string' ? value.question.trim() : '';
  if (question.length === 0 || question.length > POLL_QUESTION_MAX) {
    throw validation(`A poll question holds 1 to ${POLL_QUESTION_MAX} characters.`);
  }
  const { options } = value;
  if (!Array.isArray(options) || options.length < 2 || options.length > 12) {
    throw validation('A poll has 2 to 12 options.');
  }
  const labels = options.map((option) => (typeof option === 'string' ? option.trim() : ''));
  if (labels.some((label) => label.length === 0 || label.length > POLL_OPTION_MAX)) {
    throw validation(`A poll option holds 1 to ${POLL_OPTION_MAX} characters.`);
  }
  return { question, options: labels.map((label, index) => ({ id: `o${index + 1}`, label })), votes: {}, revision: 0 };
}

// {userId} of a known user → the stored card with that user's current name.
function readContactCard(data, value) {
  const userId = value?.userId;
  if (typeof userId !== 'string' || !/^[0-9a-f]{24}$/.test(userId)) {
    throw validation('"contactCard.userId" must be a user id.');
  }
  if (!data.store.getUser(userId)) throw fail(404, 'USER_NOT_FOUND', 'User not found.');
  const name = String(data.contact(userId).name ?? '').trim().slice(0, 80) || 'Utilizador';
  return { userId, name };
}

function readReply(data, conversation, value) {
  if (value === undefined || value === null) return null;
  const fields = ['messageId', 'senderId', 'senderName', 'previewText'];
  if (typeof value !== 'object' || Array.isArray(value)
    || fields.some((key) => typeof value[key] !== 'string' || value[key].length === 0)) {
    throw validation('"replyTo" must name a message with its sender and preview.');
  }
  const quoted = data.messages().get(value.messageId);
  if (!quoted || quoted.conversationId !== conversation.id) {
    throw validation('"replyTo" names no message of this conversation.');
  }
  return Object.fromEntries(fields.map((key) => [key, value[key]]));
}

function readForward(data, user, value) {
  if (value === undefined || value === null) return null;
  if (typeof value !== 'object' || Array.isArray(value) || typeof value.messageId !== 'string') {
    throw validation('"forwardedFrom" must name a message.');
  }
  try {
    data.messageFor(user.id, value.messageId);
  } catch {
    throw validation('"forwardedFrom" names no message you can see.');
  }
  return { messageId: value.messageId };
}

module.exports = { register };
