'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a1a1a1a1a1a1a1a1a1a1a1a1';
const RUI = 'b1b1b1b1b1b1b1b1b1b1b1b1';
const EVA = 'e1e1e1e1e1e1e1e1e1e1e1e1';
const ZOE = 'f1f1f1f1f1f1f1f1f1f1f1f1';

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', displayName: 'Ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', displayName: 'Rui', accessToken: 'token-rui' },
        { id: EVA, username: 'eva', displayName: 'Eva', accessToken: 'token-eva' },
        { id: ZOE, username: 'zoe', displayName: 'Zoe', accessToken: 'token-zoe' },
      ],
    },
  });
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}` },
  });
  const ana = as('token-ana');
  const rui = as('token-rui');
  const conversationId = (await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI })).body.id;
  const card = await rui('POST', '/api/v1/messages', {
    conversationId, clientId: 'card-1', content: '', contactCard: { userId: EVA },
  });
  assert.equal(card.status, 201);
  return { ana, rui, zoe: as('token-zoe'), conversationId, cardId: card.body.id };
}

test('a chat opened from a card needs a card the user sees, of that very person', async (t) => {
  const { ana, zoe, cardId } = await setUp(t);
  const opened = await ana('POST', '/api/v1/conversations/direct', { recipientId: EVA, contactCardMessageId: cardId });
  assert.equal(opened.status, 201);
  assert.deepEqual(opened.body.preview.members.map((m) => m.id).sort(), [ANA, EVA].sort());

  const cases = [
    { who: ana, recipientId: ZOE, contactCardMessageId: cardId, status: 403 },
    { who: zoe, recipientId: EVA, contactCardMessageId: cardId, status: 404 },
    { who: ana, recipientId: EVA, contactCardMessageId: 'c'.repeat(24), status: 404 },
    { who: ana, recipientId: EVA, contactCardMessageId: '', status: 422 },
  ];
  for (const { who, recipientId, contactCardMessageId, status } of cases) {
    const answer = await who('POST', '/api/v1/conversations/direct', { recipientId, contactCardMessageId });
    assert.equal(answer.status, status, JSON.stringify({ recipientId, contactCardMessageId }));
  }
  // Without a card the route opens any direct conversation, as before.
  assert.equal((await ana('POST', '/api/v1/conversations/direct', { recipientId: ZOE })).status, 201);
});

test('a card hidden by the user no longer opens a chat', async (t) => {
  const { ana, cardId } = await setUp(t);
  const hidden = await ana('DELETE', `/api/v1/messages/${cardId}/visibility`);
  assert.ok(hidden.status < 300, JSON.stringify(hidden.body));
  const answer = await ana('POST', '/api/v1/conversations/direct', { recipientId: EVA, contactCardMessageId: cardId });
  assert.equal(answer.status, 404);
});
