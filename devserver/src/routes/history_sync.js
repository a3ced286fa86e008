'use strict';

const crypto = require('node:crypto');
const { HttpError, badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');
const { ChatData, OBJECT_ID, fail, validation } = require('./conversation_data');

// The history synchronisation resources: a per-user changes feed, the conversation catalogue and
// per-conversation projections, all read from the same in-memory conversations and messages as
// the REST routes. Changes made by any other route are noticed when a feed is next read: each
// conversation's projection is fingerprinted, and a fingerprint that moved gets the next feed
// revision. Records (collection `history_sync_feeds`, key user id):
//   {id, epoch, revision, entries: {conversationId|"history": revision}, fingerprints: {...}}
// and queued failures for tests (collection `history_sync_failures`, key user id).
const FEEDS = 'history_sync_feeds';
const FAILURES = 'history_sync_failures';
const PAGE_LIMIT = 100;
const SCHEMA_VERSION = 3;
const EPOCH = /^[a-f0-9]{8}-[a-f0-9]{4}-[1-8][a-f0-9]{3}-[89ab][a-f0-9]{3}-[a-f0-9]{12}$/;
const CURSOR_TEXT = /^[A-Za-z0-9_-]+$/;
const RESOURCES = new Set(['changes', 'conversations', 'projection']);
// A projection carries voice notes, status replies, polls, contact cards and inbox eligibility
// only to a client that announces it reads them; this server speaks only to such clients.
const CAPABILITY_HEADERS = [
  'x-trivalo-voice-notes', 'x-trivalo-status-replies', 'x-trivalo-polls', 'x-trivalo-contact-cards',
  'x-trivalo-inbox-eligibility',
];

const CURSOR_KEYS = {
  feed: ['version', 'userId', 'epoch', 'revision'],
  catalog: ['version', 'userId', 'epoch', 'conversationId'],
  projection: ['version', 'userId', 'conversationId', 'epoch', 'createdAt', 'messageId'],
};

const resetRequired = () => fail(409, 'HISTORY_RESET_REQUIRED', 'The history was reset; start again.');
const cursorAhead = () => fail(409, 'HISTORY_CURSOR_AHEAD', 'The cursor is ahead of the feed.');
const isoTime = (value) => new Date(value).toISOString();

// Cursors are base64url (no padding) of compact JSON with the kind's keys in a fixed order.
function encodeCursor(kind, values) {
  const ordered = {};
  for (const key of CURSOR_KEYS[kind]) ordered[key] = values[key];
  return Buffer.from(JSON.stringify(ordered), 'utf8').toString('base64url');
}

function decodeCursor(kind, raw, userId) {
  const max = kind === 'projection' ? 640 : 512;
  if (raw.length === 0 || raw.length > max || !CURSOR_TEXT.test(raw)) throw validation('"cursor" is malformed.');
  let decoded;
  try {
    decoded = JSON.parse(Buffer.from(raw, 'base64url').toString('utf8'));
  } catch {
    throw validation('"cursor" is malformed.');
  }
  if (decoded === null || typeof decoded !== 'object' || Array.isArray(decoded)
    || encodeCursor(kind, decoded) !== raw || decoded.version !== 1) {
    throw validation('"cursor" is malformed.');
  }
  if (decoded.userId !== userId) throw fail(403, 'HISTORY_CURSOR_FORBIDDEN', 'The cursor belongs to someone else.');
  return decoded;
}

function register(router, { store, realtime, devControl, onChange }) {
  const data = new ChatData(store, realtime);
  const feeds = () => store.collection(FEEDS);
  const failures = () => store.collection(FAILURES);

  const memberOf = (conversation, userId) => (conversation.memberIds ?? []).includes(userId);

  const byPosition = (a, b) => {
    const delta = Date.parse(a.createdAt) - Date.parse(b.createdAt);
    if (delta !== 0) return delta;
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
  };

  // With a user, a message that user hid is a private tombstone: when they hid it, and nothing
  // of what it said, who got it or what hung from it.
  const messageJson = (message, userId = null) => {
    const json = data.messageJson(message);
    json.createdAt = isoTime(json.createdAt);
    if (json.editedAt) json.editedAt = isoTime(json.editedAt);
    if (json.deletedAt) json.deletedAt = isoTime(json.deletedAt);
    const hiddenAt = userId === null ? null : data.hiddenAt(message, userId);
    if (hiddenAt) {
      json.hiddenForMeAt = isoTime(hiddenAt);
      json.content = '';
      for (const list of ['deliveredTo', 'readBy', 'reactions', 'attachments']) json[list] = [];
      for (const key of ['replyTo', 'statusReply', 'poll', 'liveLocation', 'contactCard', 'forwardedFrom']) {
        delete json[key];
      }
    }
    return json;
  };

  // The conversation's last message is the last one the user still sees.
  const lastShown = (messages, userId) => {
    for (let i = messages.length - 1; i >= 0; i -= 1) {
      if (!data.hiddenAt(messages[i], userId)) return messages[i];
    }
    return undefined;
  };

  const memberJson = (id) => {
    const contact = data.contact(id);
    const name = String(contact.name ?? '').slice(0, 80) || 'Utilizador';
    return { id, name, avatarUrl: typeof contact.avatarUrl === 'string' ? contact.avatarUrl : null };
  };

  // The user's own list state as a visibility record; groups carry none but the cleared boundary.
  const visibilityJson = (conversation, userId) => {
    const state = data.stateOf(conversation.id, userId);
    const group = conversation.type === 'group';
    const at = isoTime(state.changedAt ?? conversation.updatedAt ?? conversation.createdAt ?? 0);
    const visibility = {
      revision: Number.isSafeInteger(state.revision) ? state.revision : 0,
      removedAt: null, archivedAt: null, pinnedAt: null, mutedAt: null, muteExpiresAt: null,
      clearedThrough: null,
    };
    if (!group) {
      if (state.removed) visibility.removedAt = at;
      else if (state.archived) visibility.archivedAt = at;
      else if (state.pinned) visibility.pinnedAt = at;
      if (state.muted) {
        visibility.muteExpiresAt = state.muteExpiresAt ? isoTime(state.muteExpiresAt) : null;
        visibility.mutedAt = visibility.muteExpiresAt && visibility.muteExpiresAt < at ? visibility.muteExpiresAt : at;
      }
    }
    if (state.clearedAt) {
      const clearedAt = Date.parse(state.clearedAt);
      const cleared = [...data.messages().values()]
        .filter((m) => m.conversationId === conversation.id && Date.parse(m.createdAt) <= clearedAt)
        .sort(byPosition);
      const last = cleared[cleared.length - 1];
      if (last) visibility.clearedThrough = { createdAt: isoTime(last.createdAt), messageId: last.id };
    }
    const anyState = Object.entries(visibility).some(([key, value]) => key !== 'revision' && value !== null);
    if (anyState && visibility.revision === 0) visibility.revision = 1;
    return visibility;
  };

  const conversationJson = (conversation, userId, lastMessage) => {
    const group = conversation.type === 'group';
    const memberIds = conversation.memberIds ?? [];
    const self = !group && memberIds.length === 1;
    const updatedAt = isoTime(conversation.updatedAt ?? conversation.createdAt ?? 0);
    const title = group
      ? String(conversation.title ?? 'Grupo').slice(0, 4096) || 'Grupo'
      : memberJson(data.otherMember(conversation, userId)).name;
    return {
      id: conversation.id,
      type: group ? 'group' : 'direct',
      title,
      members: memberIds.map(memberJson),
      lastMessage: lastMessage ? messageJson(lastMessage) : null,
      updatedAt,
      description: group ? (conversation.description ?? null) : null,
      avatarUrl: null,
      createdByUserId: group ? (conversation.createdByUserId ?? memberIds[0] ?? null) : (self ? userId : null),
      memberCount: group || self ? memberIds.length : null,
      currentUserRole: group ? ((conversation.roles ?? {})[userId] ?? 'member') : null,
      createdAt: isoTime(conversation.createdAt ?? conversation.updatedAt ?? 0),
      unreadCount: data.stateOf(conversation.id, userId).unreadCount,
    };
  };

  // A projection of a large conversation is read a page at a time, so what one read derives from
  // the records (the ordered messages, the feed's fingerprints) is kept until a change may have
  // happened (the store's generation), instead of being rebuilt from every message per page.
  let derived = new Map();
  let derivedGeneration = null;
  const current = () => {
    if (derivedGeneration !== store.generation) {
      derived = new Map();
      derivedGeneration = store.generation;
    }
    return derived;
  };
  const memo = (key, build) => {
    const kept = current();
    if (!kept.has(key)) kept.set(key, build());
    return kept.get(key);
  };

  const visibleMessages = (conversation, userId) => memo(`visible:${conversation.id}:${userId}`, () => {
    // Each message's position parsed once, not once per comparison.
    const keyed = data.visibleMessages(conversation.id, userId, { withHidden: true })
      .map((message) => ({ message, at: Date.parse(message.createdAt) }));
    keyed.sort((a, b) => {
      const delta = a.at - b.at;
      if (delta !== 0) return delta;
      return a.message.id < b.message.id ? -1 : (a.message.id > b.message.id ? 1 : 0);
    });
    return keyed.map(({ message }) => message);
  });

  // Everything a projection shows of one conversation, for change detection.
  const fingerprintOf = (conversationId, userId) => {
    const conversation = data.conversations().get(conversationId);
    if (!conversation || !memberOf(conversation, userId)) return 'unavailable';
    const messages = visibleMessages(conversation, userId);
    const snapshot = {
      conversation: conversationJson(conversation, userId, lastShown(messages, userId)),
      visibility: visibilityJson(conversation, userId),
      messages: messages.map((message) => messageJson(message, userId)),
    };
    return crypto.createHash('sha256').update(JSON.stringify(snapshot)).digest('hex');
  };

  const newFeed = (userId) => ({
    id: userId, epoch: crypto.randomUUID(), revision: 0, entries: {}, fingerprints: {},
  });

  // The user's feed, with every conversation whose projection changed since the last read moved
  // to a new revision.
  const feedOf = (userId) => {
    let feed = feeds().get(userId);
    if (!feed) {
      feed = newFeed(userId);
      feeds().set(userId, feed);
    }
    // Nothing changed since this feed was last brought up to date.
    if (current().get(`feed:${userId}`) === feed) return feed;
    const ids = new Set(Object.keys(feed.fingerprints));
    for (const conversation of data.conversations().values()) {
      if (memberOf(conversation, userId)) ids.add(conversation.id);
    }
    for (const id of [...ids].sort()) {
      const fingerprint = fingerprintOf(id, userId);
      if (feed.fingerprints[id] !== fingerprint) {
        feed.revision += 1;
        feed.entries[id] = feed.revision;
        feed.fingerprints[id] = fingerprint;
      }
    }
    current().set(`feed:${userId}`, feed);
    return feed;
  };

  const announce = (userId) => realtime.emitToUser(userId, 'history:changed', [{ scope: 'history' }]);

  // After every change, the feed of each connected user who has one is brought up to date; a feed
  // that gained an entry is announced to that user's sockets. A user without a feed has not
  // synchronised yet and reads everything on the first pass anyway.
  if (onChange) {
    onChange(() => {
      const connected = new Set(realtime.connections().map((connection) => connection.userId));
      for (const userId of connected) {
        const feed = feeds().get(userId);
        if (!feed) continue;
        const before = feed.revision;
        if (feedOf(userId).revision > before) announce(userId);
      }
    });
  }

  // A failure queued by a test for this user and resource, consumed by the first matching read.
  const takeFailure = (userId, resource) => {
    const queue = failures().get(userId);
    if (!queue) return;
    const index = queue.items.findIndex((item) => item.resource === undefined || item.resource === resource);
    if (index < 0) return;
    const [item] = queue.items.splice(index, 1);
    const headers = item.retryAfter !== undefined ? { 'Retry-After': String(item.retryAfter) } : undefined;
    throw new HttpError(item.status, item.code ?? 'HISTORY_SYNC_FAILED', 'Failure requested by a test.', undefined, headers);
  };

  const readSchema = (query) => {
    if (query.get('schemaVersion') !== String(SCHEMA_VERSION)) throw validation('"schemaVersion" must be 3.');
  };
  const readLimit = (query) => {
    const raw = query.get('limit');
    if (raw === null) return PAGE_LIMIT;
    if (!/^\d{1,3}$/.test(raw) || Number(raw) < 1 || Number(raw) > PAGE_LIMIT) {
      throw validation('"limit" must be an integer from 1 to 100.');
    }
    return Number(raw);
  };
  const readEpoch = (query, feed) => {
    const epoch = query.get('epoch');
    if (epoch === null) return;
    if (!EPOCH.test(epoch)) throw validation('"epoch" must be an epoch.');
    if (epoch !== feed.epoch) throw resetRequired();
  };

  router.get('/api/v1/history-sync/changes', ({ requireUser, query }) => {
    const user = requireUser();
    takeFailure(user.id, 'changes');
    readSchema(query);
    const limit = readLimit(query);
    const feed = feedOf(user.id);
    let start = 0;
    const raw = query.get('cursor');
    if (raw !== null) {
      const cursor = decodeCursor('feed', raw, user.id);
      if (cursor.epoch !== feed.epoch) throw resetRequired();
      if (!Number.isSafeInteger(cursor.revision) || cursor.revision < 0) throw validation('"cursor" is malformed.');
      if (cursor.revision > feed.revision) throw cursorAhead();
      start = cursor.revision;
    }
    const pending = Object.entries(feed.entries)
      .filter(([, revision]) => revision > start)
      .sort((a, b) => a[1] - b[1]);
    const page = pending.slice(0, limit);
    const hasMore = pending.length > limit;
    const revision = hasMore ? page[page.length - 1][1] : feed.revision;
    return {
      changes: page.map(([key, rev]) => (key === 'history'
        ? { scope: 'history', conversationId: null, revision: rev }
        : { scope: 'conversation', conversationId: key, revision: rev })),
      watermark: feed.revision,
      nextCursor: encodeCursor('feed', { version: 1, userId: user.id, epoch: feed.epoch, revision }),
      hasMore,
    };
  });

  router.get('/api/v1/history-sync/conversations', ({ requireUser, query }) => {
    const user = requireUser();
    takeFailure(user.id, 'conversations');
    readSchema(query);
    const limit = readLimit(query);
    const feed = feedOf(user.id);
    readEpoch(query, feed);
    const raw = query.get('cursor');
    let after = '';
    if (raw !== null) {
      const cursor = decodeCursor('catalog', raw, user.id);
      if (cursor.epoch !== feed.epoch) throw resetRequired();
      if (typeof cursor.conversationId !== 'string' || !OBJECT_ID.test(cursor.conversationId)) {
        throw validation('"cursor" is malformed.');
      }
      after = cursor.conversationId;
    }
    const ids = [...data.conversations().values()]
      .filter((c) => memberOf(c, user.id) && /^[a-f0-9]{24}$/.test(c.id) && c.id > after)
      .map((c) => c.id)
      .sort();
    const page = ids.slice(0, limit);
    const last = page[page.length - 1];
    return {
      epoch: feed.epoch,
      conversationIds: page,
      nextCursor: last
        ? encodeCursor('catalog', { version: 1, userId: user.id, epoch: feed.epoch, conversationId: last })
        : raw,
      hasMore: ids.length > limit,
    };
  });

  router.get('/api/v1/history-sync/conversations/:id', ({ req, requireUser, query, params }) => {
    const user = requireUser();
    takeFailure(user.id, 'projection');
    const missing = CAPABILITY_HEADERS.filter((name) => req.headers[name] !== '1');
    if (missing.length > 0) throw validation('The projection capabilities are missing.', { missing });
    readSchema(query);
    const limit = readLimit(query);
    if (!/^[a-f0-9]{24}$/.test(params.id)) throw validation('The conversation id is malformed.');
    const feed = feedOf(user.id);
    readEpoch(query, feed);
    const raw = query.get('cursor');
    let after = null;
    if (raw !== null) {
      const cursor = decodeCursor('projection', raw, user.id);
      if (cursor.epoch !== feed.epoch) throw resetRequired();
      if (cursor.conversationId !== params.id) throw validation('The cursor belongs to another conversation.');
      after = { createdAt: cursor.createdAt, id: cursor.messageId };
    }
    const base = {
      schemaVersion: SCHEMA_VERSION,
      userId: user.id,
      conversationId: params.id,
      epoch: feed.epoch,
      revision: feed.entries[params.id] ?? 1,
      observedChangeRevision: feed.revision,
    };
    const conversation = data.conversations().get(params.id);
    if (!conversation || !memberOf(conversation, user.id)) {
      return {
        ...base, status: 'unavailable', conversation: null, visibility: null, messages: [],
        pageMessageIds: [], nextCursor: null, hasMore: false,
      };
    }
    const messages = visibleMessages(conversation, user.id);
    // The messages are in position order: the page starts after the first one past the cursor.
    let first = 0;
    if (after !== null) {
      let end = messages.length;
      while (first < end) {
        const middle = (first + end) >> 1;
        if (byPosition(messages[middle], after) > 0) end = middle;
        else first = middle + 1;
      }
    }
    const remaining = messages.slice(first);
    const page = remaining.slice(0, limit);
    const latest = messages[messages.length - 1];
    const shown = latest && !page.includes(latest) ? [...page, latest] : page;
    const lastOfPage = page[page.length - 1];
    return {
      ...base,
      status: 'available',
      conversation: conversationJson(conversation, user.id, lastShown(messages, user.id)),
      visibility: visibilityJson(conversation, user.id),
      messages: shown.map((message) => messageJson(message, user.id)),
      pageMessageIds: page.map((m) => m.id),
      nextCursor: lastOfPage
        ? encodeCursor('projection', {
          version: 1, userId: user.id, conversationId: params.id, epoch: feed.epoch,
          createdAt: isoTime(lastOfPage.createdAt), messageId: lastOfPage.id,
        })
        : raw,
      hasMore: remaining.length > limit,
    };
  });

  if (!devControl) return;

  // Queues failures for a user's next history-sync reads: {userId, status, code?, retryAfter?,
  // resource?: "changes"|"conversations"|"projection", times?}.
  router.post('/__dev/history-sync/failures', guarded(({ body }) => {
    const { userId, status, code, retryAfter, resource, times = 1 } = body ?? {};
    if (typeof userId !== 'string' || userId.length === 0) throw badRequest('"userId" must be a string.');
    if (!Number.isInteger(status) || status < 400 || status > 599) throw badRequest('"status" must be 400 to 599.');
    if (code !== undefined && typeof code !== 'string') throw badRequest('"code" must be a string.');
    if (retryAfter !== undefined && typeof retryAfter !== 'string' && !Number.isInteger(retryAfter)) {
      throw badRequest('"retryAfter" must be a string or an integer.');
    }
    if (resource !== undefined && !RESOURCES.has(resource)) throw badRequest('"resource" is unknown.');
    if (!Number.isInteger(times) || times < 1 || times > 1000) throw badRequest('"times" must be 1 to 1000.');
    const queue = failures().get(userId) ?? { id: userId, items: [] };
    for (let i = 0; i < times; i += 1) queue.items.push({ status, code, retryAfter, resource });
    failures().set(userId, queue);
    return { queued: queue.items.length };
  }));

  // Starts a new history generation for a user (old cursors answer HISTORY_RESET_REQUIRED), or,
  // with {"touch": true}, records a change of the whole history in the current one.
  router.post('/__dev/history-sync/reset', guarded(({ body }) => {
    const { userId, touch = false } = body ?? {};
    if (typeof userId !== 'string' || userId.length === 0) throw badRequest('"userId" must be a string.');
    if (touch) {
      const feed = feedOf(userId);
      feed.revision += 1;
      feed.entries.history = feed.revision;
      announce(userId);
      return { epoch: feed.epoch, revision: feed.revision };
    }
    const feed = newFeed(userId);
    feeds().set(userId, feed);
    return { epoch: feed.epoch, revision: feed.revision };
  }));
}

module.exports = { register, encodeCursor, decodeCursor };
