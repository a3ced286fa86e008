'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, HISTORY_PEOPLE } = require('../testing/harness');

const { ANA, RUI, DIRECT } = HISTORY_PEOPLE;
const RECENT = '6600000000000000000000a1';

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const now = new Date().toISOString();
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', displayName: 'Ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', displayName: 'Rui', accessToken: 'token-rui' },
      ],
      collections: {
        chat_conversations: [{ id: DIRECT, type: 'direct', memberIds: [ANA, RUI], createdAt: now, updatedAt: now }],
        chat_messages: [{ id: RECENT, conversationId: DIRECT, senderId: ANA, content: 'olá', createdAt: now }],
      },
    },
  });
  const ana = (method, path) => api.request(method, path, { headers: { authorization: 'Bearer token-ana' } });
  return { api, ana };
}

test('a backdated message is refused for everyone and can still be hidden for me', async (t) => {
  const { api, ana } = await setUp(t);
  const moved = await api.request('POST', '/__dev/messages/backdate', { json: { messageId: RECENT, hours: 25 } });
  assert.equal(moved.status, 200);
  assert.ok(Date.now() - Date.parse(moved.body.createdAt) > 24 * 3600 * 1000);

  const late = await ana('PATCH', `/api/v1/messages/${RECENT}/delete`);
  assert.equal(late.status, 403);
  assert.equal(late.body.error.code, 'MESSAGE_DELETE_WINDOW_EXPIRED');

  const hidden = await ana('DELETE', `/api/v1/messages/${RECENT}/visibility`);
  assert.equal(hidden.status, 204);
});

test('the backdate control checks what it is given', async (t) => {
  const { api } = await setUp(t);
  for (const json of [{}, { messageId: RECENT }, { messageId: RECENT, hours: 0 }, { messageId: 'nope', hours: 2 }]) {
    const answer = await api.request('POST', '/__dev/messages/backdate', { json });
    assert.equal(answer.status, 400, JSON.stringify(json));
  }
});
