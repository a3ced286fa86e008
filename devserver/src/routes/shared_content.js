'use strict';

const { badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');
const { ChatData, fail, validation, readLimit } = require('./conversation_data');

const FILTERS = new Set(['all', 'media', 'document']);
const MEDIA_PREFIXES = ['image/', 'video/', 'audio/'];

// The shared media and documents of a conversation: every attachment of its messages that the
// user can still see (not deleted, not before the user cleared the history), newest first.
// Failures queued by tests: shared_content_failures 'queue' → [{userId (null: anyone), status, code}],
// the first one matching the caller taken per request.
const FAILURES = 'shared_content_failures';

function register(router, { store, realtime, devControl }) {
  const data = new ChatData(store, realtime);
  const queue = () => store.collection(FAILURES).get('queue') ?? [];

  router.get('/api/v1/conversations/:conversationId/shared-content', ({ requireUser, params, query }) => {
    const user = requireUser();
    const failures = queue();
    const queued = failures.findIndex((failure) => failure.userId === null || failure.userId === user.id);
    if (queued >= 0) {
      const [failure] = failures.splice(queued, 1);
      throw fail(failure.status, failure.code, 'Failure requested by a test.');
    }
    const conversation = data.conversationFor(user.id, params.conversationId);
    const limit = readLimit(query);
    const filter = query.get('kind') ?? 'all';
    if (!FILTERS.has(filter)) throw validation('"kind" must be "all", "media" or "document".');

    const items = [];
    for (const message of data.visibleMessages(conversation.id, user.id).reverse()) {
      if (typeof message.deletedAt === 'string') continue;
      for (const attachment of message.attachments ?? []) {
        const item = itemJson(data, message, attachment);
        if (!item) continue;
        if (filter === 'all' || (filter === 'media') === (item.kind !== 'document')) items.push(item);
      }
    }

    let start = 0;
    const after = query.get('after');
    if (after !== null) {
      const index = items.findIndex((item) => cursorOf(item) === after);
      if (index < 0) throw fail(422, 'INVALID_CURSOR', '"after" is not a cursor of this list.');
      start = index + 1;
    }
    const page = items.slice(start, start + limit);
    const hasMore = start + limit < items.length;
    return { items: page, nextCursor: hasMore ? cursorOf(page[page.length - 1]) : null, hasMore };
  });

  if (!devControl) return;

  router.post('/__dev/shared-content/failures', guarded(({ body }) => {
    const { userId = null, status, code = 'SHARED_CONTENT_FAILED', times = 1 } = body ?? {};
    if (userId !== null && typeof userId !== 'string') throw badRequest('"userId" must be a text.');
    if (!Number.isSafeInteger(status) || status < 400 || status > 599) throw badRequest('"status" must be 400 to 599.');
    if (typeof code !== 'string' || code.length === 0) throw badRequest('"code" must be a text.');
    if (!Number.isSafeInteger(times) || times < 1 || times > 1000) throw badRequest('"times" must be 1 to 1000.');
    const failures = queue();
    for (let i = 0; i < times; i += 1) failures.push({ userId, status, code });
    store.collection(FAILURES).set('queue', failures);
    return { queued: failures.length };
  }));
}

const cursorOf = (item) => `${item.messageId}.${item.attachmentId}`;

// The kind always agrees with the MIME type, as clients check that it does. An attachment
// missing what an item needs is left out rather than sent half-formed.
function itemJson(data, message, attachment) {
  const mimeType = typeof attachment?.mimeType === 'string' ? attachment.mimeType.trim() : '';
  if (typeof attachment?.id !== 'string' || attachment.id.length === 0 || mimeType.length === 0) return null;
  const prefix = MEDIA_PREFIXES.find((p) => mimeType.startsWith(p));
  const size = Number.isInteger(attachment.size) && attachment.size >= 0 ? attachment.size : 0;
  const item = {
    attachmentId: attachment.id,
    messageId: message.id,
    kind: prefix ? prefix.slice(0, -1) : 'document',
    mimeType,
    size,
    createdAt: message.createdAt,
    sender: { userId: message.senderId, displayName: data.contact(message.senderId).name },
  };
  const fileName = typeof attachment.fileName === 'string' ? attachment.fileName.trim() : '';
  if (fileName.length > 0) item.fileName = fileName;
  return item;
}

module.exports = { register };
