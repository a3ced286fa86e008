'use strict';

const { ChatData, fail, validation, readLimit } = require('./conversation_data');

const FILTERS = new Set(['all', 'media', 'document']);
const MEDIA_PREFIXES = ['image/', 'video/', 'audio/'];

// The shared media and documents of a conversation: every attachment of its messages that the
// user can still see (not deleted, not before the user cleared the history), newest first.
function register(router, { store, realtime }) {
  const data = new ChatData(store, realtime);

  router.get('/api/v1/conversations/:conversationId/shared-content', ({ requireUser, params, query }) => {
    const user = requireUser();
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
