'use strict';

const crypto = require('node:crypto');
const { reply } = require('../http/respond');
const { ChatData, OBJECT_ID, nowIso, fail, validation } = require('./conversation_data');

const SCOPES = new Set(['active', 'archived']);
const MUTE_DURATIONS = {
  '1_hour': 60 * 60 * 1000,
  '8_hours': 8 * 60 * 60 * 1000,
  '1_week': 7 * 24 * 60 * 60 * 1000,
  forever: null,
};

// The conversation list of a user, direct-conversation creation, the user's own list state of
// a direct conversation (archive, mute, pin, list entry, history) and blocking.
function register(router, { store, realtime }) {
  const data = new ChatData(store, realtime);

  router.get('/api/v1/conversations', ({ requireUser, query }) => {
    const user = requireUser();
    const scope = query.get('scope') ?? 'active';
    if (!SCOPES.has(scope)) throw validation('"scope" must be "active" or "archived".');
    const conversationId = query.get('conversationId');
    if (conversationId !== null && !OBJECT_ID.test(conversationId)) {
      throw validation('"conversationId" must be a conversation id.');
    }
    const items = [...data.conversations().values()]
      .filter((c) => (c.memberIds ?? []).includes(user.id))
      .filter((c) => conversationId === null || c.id === conversationId)
      .map((c) => ({ conversation: c, state: data.stateOf(c.id, user.id) }))
      .filter(({ state }) => !state.removed)
      .filter(({ state }) => (scope === 'archived') === state.archived)
      .map(({ conversation, state }) => ({ summary: data.summaryJson(conversation, user.id), state }))
      .sort((a, b) => (Number(b.state.pinned) - Number(a.state.pinned))
        || Date.parse(b.summary.updatedAt) - Date.parse(a.summary.updatedAt))
      .map(({ summary }) => summary);
    return { items };
  });

  // Finds or creates the user's direct conversation with a contact (the user alone for the
  // personal conversation). Answers 201 when it was created, 200 when it existed.
  router.post('/api/v1/conversations/direct', ({ requireUser, body }) => {
    const user = requireUser();
    const recipientId = body?.recipientId;
    if (typeof recipientId !== 'string' || recipientId.trim().length === 0) {
      throw validation('"recipientId" must be a non-empty string.');
    }
    if (!store.getUser(recipientId)) throw fail(404, 'USER_NOT_FOUND', 'No such user.');
    // contact cards: a chat opened from a card needs a card the user still sees, of that very person.
    if (body.contactCardMessageId !== undefined) {
      const cardId = body.contactCardMessageId;
      if (typeof cardId !== 'string' || cardId.length === 0) {
        throw validation('"contactCardMessageId" must be a non-empty string.');
      }
      const { message } = data.messageFor(user.id, cardId);
      if (data.hiddenAt(message, user.id) || !message.contactCard || typeof message.deletedAt === 'string') {
        throw fail(404, 'CONTACT_CARD_NOT_FOUND', 'This message carries no contact card.');
      }
      if (message.contactCard.userId !== recipientId) {
        throw fail(403, 'CONTACT_CARD_MISMATCH', 'The card names someone else.');
      }
    }
    const { conversation, created } = data.openDirect(user.id, recipientId);
    return reply(created ? 201 : 200, { id: conversation.id, preview: data.conversationJson(conversation, user.id) });
  });

  const direct = (user, conversationId) => {
    const conversation = data.conversationFor(user.id, conversationId);
    if (conversation.type === 'group') {
      throw fail(422, 'DIRECT_CONVERSATION_REQUIRED', 'This works only in direct conversations.');
    }
    const state = data.stateOf(conversation.id, user.id);
    if (state.removed) throw fail(409, 'CONVERSATION_REMOVED', 'The conversation was removed from your list.');
    return { conversation, state };
  };

  // Tells every socket of the user the new list state, as the client reconciles with it.
  const userStateChanged = (user, conversation, state, action) => {
    const revision = (state.revision ?? 0) + 1;
    state.revision = revision;
    // Clients take these delivery ids for UUIDs and drop any other event.
    data.emit(user.id, 'direct:user-state.updated', {
      eventId: crypto.randomUUID(),
      occurredAt: nowIso(),
      conversationId: conversation.id,
      revision,
      action,
      preferences: {
        isArchived: state.archived, isPinned: state.pinned, isMuted: state.muted, muteExpiresAt: state.muteExpiresAt,
      },
    });
  };

  const lifecycle = (method, suffix, change) => {
    router[method](`/api/v1/conversations/:conversationId/${suffix}`, ({ requireUser, params, body }) => {
      const user = requireUser();
      const { conversation, state } = direct(user, params.conversationId);
      const action = change(state, body);
      if (action) userStateChanged(user, conversation, state, action);
      return undefined;
    });
  };

  lifecycle('put', 'archive', (state) => {
    state.archived = true;
    state.pinned = false;
    return 'archived';
  });
  lifecycle('delete', 'archive', (state) => {
    state.archived = false;
    return 'unarchived';
  });
  lifecycle('put', 'mute', (state, body) => {
    const duration = body?.duration;
    if (typeof duration !== 'string' || !Object.hasOwn(MUTE_DURATIONS, duration)) {
      throw validation('"duration" must be "1_hour", "8_hours", "1_week" or "forever".');
    }
    const span = MUTE_DURATIONS[duration];
    state.muted = true;
    state.muteExpiresAt = span === null ? null : new Date(Date.now() + span).toISOString();
    return 'muted';
  });
  lifecycle('delete', 'mute', (state) => {
    state.muted = false;
    state.muteExpiresAt = null;
    return 'unmuted';
  });
  lifecycle('put', 'pin', (state) => {
    if (state.archived) throw fail(409, 'CONVERSATION_ARCHIVED', 'Unarchive the conversation before pinning it.');
    state.pinned = true;
    return 'pinned';
  });
  lifecycle('delete', 'pin', (state) => {
    state.pinned = false;
    return 'unpinned';
  });

  // The entry leaves the user's list until a new message or a create-direct brings it back;
  // the other member keeps theirs.
  router.delete('/api/v1/conversations/:conversationId/list-entry', ({ requireUser, params }) => {
    const user = requireUser();
    const { conversation, state } = direct(user, params.conversationId);
    Object.assign(state, { removed: true, archived: false, pinned: false, muted: false, muteExpiresAt: null });
    state.clearedAt = nowIso();
    state.unreadCount = 0;
    userStateChanged(user, conversation, state, 'removed');
    return undefined;
  });

  // For the user only: in a group they stay a member and only their cleared boundary moves.
  router.delete('/api/v1/conversations/:conversationId/history', ({ requireUser, params }) => {
    const user = requireUser();
    const conversation = data.conversationFor(user.id, params.conversationId);
    if (conversation.type === 'group') {
      const state = data.stateOf(conversation.id, user.id);
      state.clearedAt = nowIso();
      state.unreadCount = 0;
      return undefined;
    }
    const { state } = direct(user, params.conversationId);
    state.clearedAt = nowIso();
    state.unreadCount = 0;
    userStateChanged(user, conversation, state, 'history_cleared');
    return undefined;
  });

  const blockTarget = (user, userId) => {
    if (!OBJECT_ID.test(userId)) throw validation('The user id is not valid.');
    if (userId === user.id) throw validation('You cannot block yourself.');
    if (!store.getUser(userId)) throw fail(404, 'USER_NOT_FOUND', 'No such user.');
    return userId;
  };

  const blockChanged = (user, targetUserId, blocked) => {
    const revision = (data.blocks().get(`rev:${user.id}:${targetUserId}`)?.value ?? 0) + 1;
    data.blocks().set(`rev:${user.id}:${targetUserId}`, { id: `rev:${user.id}:${targetUserId}`, value: revision });
    data.emit(user.id, 'user:block.updated', {
      eventId: crypto.randomUUID(),
      occurredAt: nowIso(),
      targetUserId,
      availability: blocked ? 'pausedByCurrentUser' : 'available',
      revision,
    });
  };

  router.put('/api/v1/users/:userId/block', ({ requireUser, params }) => {
    const user = requireUser();
    const target = blockTarget(user, params.userId);
    const key = `${user.id}:${target}`;
    if (!data.blocks().has(key)) {
      data.blocks().set(key, { id: key, blockerId: user.id, blockedId: target, createdAt: nowIso() });
      blockChanged(user, target, true);
    }
    return undefined;
  });

  router.delete('/api/v1/users/:userId/block', ({ requireUser, params }) => {
    const user = requireUser();
    const target = blockTarget(user, params.userId);
    if (data.blocks().delete(`${user.id}:${target}`)) blockChanged(user, target, false);
    return undefined;
  });

  router.get('/api/v1/users/:userId/block-status', ({ requireUser, params }) => {
    const user = requireUser();
    const target = blockTarget(user, params.userId);
    return { blockedByMe: data.isBlocked(user.id, target) };
  });
}

module.exports = { register };
