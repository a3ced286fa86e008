'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';
const CHAT = 'c0c0c0c0c0c0c0c0c0c0c0c0';

const attachment = (id, mimeType, extra = {}) => ({ id, kind: 'document', mimeType, fileName: `${id}.bin`, size: 10, ...extra });

test('shared content pages over the attachments of a conversation', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const at = (minute) => `2026-01-01T10:0${minute}:00.000Z`;
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', displayName: 'Ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', displayName: 'Rui', accessToken: 'token-rui' },
        { username: 'eva', accessToken: 'token-eva' },
      ],
      collections: {
        chat_conversations: [{ id: CHAT, type: 'direct', memberIds: [ANA, RUI] }],
        chat_messages: [
          { id: 'm1', conversationId: CHAT, senderId: ANA, content: '', createdAt: at(1),
            attachments: [attachment('p1', 'image/png'), attachment('d1', 'application/pdf')] },
          { id: 'm2', conversationId: CHAT, senderId: RUI, content: 'x', createdAt: at(2) },
          { id: 'm3', conversationId: CHAT, senderId: RUI, content: '', createdAt: at(3),
            attachments: [attachment('v1', 'video/mp4', { fileName: '' })] },
          { id: 'm4', conversationId: CHAT, senderId: RUI, content: '', createdAt: at(4), deletedAt: at(5),
            attachments: [attachment('gone', 'image/png')] },
        ],
      },
    },
  });
  const get = (query, token = 'token-ana') => api.request('GET', `/api/v1/conversations/${CHAT}/shared-content${query}`, {
    headers: { authorization: `Bearer ${token}` },
  });

  const all = await get('?kind=all');
  assert.equal(all.status, 200);
  assert.deepEqual(all.body.items.map((i) => [i.attachmentId, i.kind]), [['v1', 'video'], ['p1', 'image'], ['d1', 'document']]);
  assert.deepEqual(all.body.items[0].sender, { userId: RUI, displayName: 'Rui' });
  assert.equal('fileName' in all.body.items[0], false);
  assert.deepEqual([all.body.hasMore, all.body.nextCursor], [false, null]);

  const cases = [
    ['?kind=media', ['v1', 'p1']],
    ['?kind=document', ['d1']],
  ];
  for (const [query, ids] of cases) {
    assert.deepEqual((await get(query)).body.items.map((i) => i.attachmentId), ids, query);
  }

  const first = await get('?kind=all&limit=2');
  assert.deepEqual([first.body.items.length, first.body.hasMore], [2, true]);
  const rest = await get(`?kind=all&limit=2&after=${encodeURIComponent(first.body.nextCursor)}`);
  assert.deepEqual(rest.body.items.map((i) => i.attachmentId), ['d1']);

  for (const [query, token, status] of [['?kind=links', 'token-ana', 422], ['?after=nope', 'token-ana', 422], ['', 'token-eva', 403]]) {
    assert.equal((await get(query, token)).status, status, query);
  }
});
