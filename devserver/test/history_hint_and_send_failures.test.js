'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, HISTORY_CAPABILITIES: CAPABILITIES } = require('../testing/harness');

const ANA = 'a2a2a2a2a2a2a2a2a2a2a2a2';
const RUI = 'b2b2b2b2b2b2b2b2b2b2b2b2';
const EVA = 'c2c2c2c2c2c2c2c2c2c2c2c2';
const DIRECT = 'd2d2d2d2d2d2d2d2d2d2d2d2';

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', displayName: 'Ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', displayName: 'Rui', accessToken: 'token-rui' },
        { id: EVA, username: 'eva', displayName: 'Eva', accessToken: 'token-eva' },
      ],
      collections: {
        chat_conversations: [{ id: DIRECT, type: 'direct', memberIds: [ANA, RUI], createdAt: new Date().toISOString() }],
      },
    },
  });
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}`, ...CAPABILITIES },
  });
  return { api, ana: as('token-ana'), rui: as('token-rui'), eva: as('token-eva') };
}

// Collects every history hint a socket receives.
function hints(socket) {
  const received = [];
  socket.on('history:changed', (...args) => received.push(args));
  return received;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 150));
const feed = '/api/v1/history-sync/changes?limit=100&schemaVersion=3';

test('a user whose feed gains an entry hears history:changed on every socket, once per change', async (t) => {
  const { api, ana, rui, eva } = await setUp(t);
  const ruiHints = [hints(await api.connect({ token: 'token-rui' })), hints(await api.connect({ token: 'token-rui' }))];
  const evaHints = hints(await api.connect({ token: 'token-eva' }));
  // Rui and Eva have synchronised once; the hint is about changes after that.
  assert.equal((await rui('GET', feed)).status, 200);
  assert.equal((await eva('GET', feed)).status, 200);

  assert.equal((await ana('POST', '/api/v1/messages', { conversationId: DIRECT, clientId: 'h1', content: 'olá' })).status, 201);
  await settle();
  for (const received of ruiHints) assert.deepEqual(received, [[{ scope: 'history' }]]);
  assert.deepEqual(evaHints, [], 'a change outside the user\'s conversations says nothing');

  // A request that changes nothing in Rui's projections says nothing either.
  assert.equal((await ana('GET', `/api/v1/conversations/${DIRECT}/messages`)).status, 200);
  assert.equal((await eva('POST', '/api/v1/conversations/direct', { recipientId: ANA })).status < 300, true);
  await settle();
  for (const received of ruiHints) assert.equal(received.length, 1);

  const changes = await rui('GET', feed);
  assert.deepEqual(changes.body.changes.map((c) => c.conversationId), [DIRECT]);
});

test('queued send failures: a status, then a stored message whose answer is dropped', async (t) => {
  const { api, ana } = await setUp(t);
  const send = () => ana('POST', '/api/v1/messages', { conversationId: DIRECT, clientId: 'k1', content: 'oi' });
  const messages = async () => (await ana('GET', `/api/v1/conversations/${DIRECT}/messages`)).body.items;

  const refused = [
    { userId: ANA, status: 200, times: 1 },
    { userId: ANA, status: 503, times: 0 },
    { userId: ANA, status: 503, code: 7, times: 1 },
    { userId: ANA, dropAnswer: 'yes', times: 1 },
    { status: 503, times: 1 },
  ];
  for (const body of refused) {
    assert.equal((await api.request('POST', '/__dev/messages/failures', { json: body })).status, 400, JSON.stringify(body));
  }

  await api.request('POST', '/__dev/messages/failures', { json: { userId: ANA, status: 503, code: 'BUSY', times: 2 } });
  for (let i = 0; i < 2; i += 1) {
    const failed = await send();
    assert.equal(failed.status, 503);
    assert.equal(failed.body.error.code, 'BUSY');
  }
  assert.deepEqual(await messages(), []);

  await api.request('POST', '/__dev/messages/failures', { json: { userId: ANA, dropAnswer: true, times: 1 } });
  await assert.rejects(send());
  assert.deepEqual((await messages()).map((m) => m.clientId), ['k1']);

  // The resend with the same client id is answered with the stored message, not a second one.
  const resent = await send();
  assert.equal(resent.status, 200);
  assert.equal(resent.body.clientId, 'k1');
  assert.deepEqual((await messages()).map((m) => m.id), [resent.body.id]);
});
