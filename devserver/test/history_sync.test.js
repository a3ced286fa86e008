'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {
  startServer, HISTORY_CAPABILITIES: CAPABILITIES, HISTORY_PEOPLE, historyTime: at, historyMessage: message,
} = require('../testing/harness');
const { encodeCursor } = require('../src/routes/history_sync');

const { ANA, RUI, EVA, DIRECT, GROUP, OTHERS } = HISTORY_PEOPLE;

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
        chat_conversations: [
          { id: DIRECT, type: 'direct', memberIds: [ANA, RUI], createdAt: at(0), updatedAt: at(3) },
          { id: GROUP, type: 'group', title: 'Equipa', memberIds: [ANA, RUI, EVA], roles: { [ANA]: 'owner' },
            createdByUserId: ANA, createdAt: at(0), updatedAt: at(0) },
          { id: OTHERS, type: 'direct', memberIds: [RUI, EVA], createdAt: at(0), updatedAt: at(0) },
        ],
        chat_messages: [message(1, DIRECT, ANA), message(2, DIRECT, RUI), message(3, DIRECT, ANA)],
      },
    },
  });
  const as = (token, extra = {}) => (path) => api.request('GET', path, {
    headers: { authorization: `Bearer ${token}`, ...extra },
  });
  return { api, ana: as('token-ana', CAPABILITIES), bare: as('token-ana') };
}

const query = (params) => new URLSearchParams({ limit: '100', schemaVersion: '3', ...params }).toString();

test('feed, catalogue and projections over the shared conversations', async (t) => {
  const { api, ana } = await setUp(t);

  const first = await ana(`/api/v1/history-sync/changes?${query({})}`);
  assert.equal(first.status, 200);
  assert.deepEqual(Object.keys(first.body), ['changes', 'watermark', 'nextCursor', 'hasMore']);
  assert.deepEqual(first.body.changes.map((c) => c.conversationId).sort(), [DIRECT, GROUP]);
  assert.equal(first.body.watermark, 2);
  assert.equal(first.body.hasMore, false);
  const cursor = first.body.nextCursor;
  assert.match(cursor, /^[A-Za-z0-9_-]+$/);
  const decoded = JSON.parse(Buffer.from(cursor, 'base64url').toString());
  assert.deepEqual(Object.keys(decoded), ['version', 'userId', 'epoch', 'revision']);
  assert.equal(decoded.revision, 2);

  await t.test('nothing new repeats the cursor', async () => {
    const again = await ana(`/api/v1/history-sync/changes?${query({ cursor })}`);
    assert.deepEqual(again.body, { changes: [], watermark: 2, nextCursor: cursor, hasMore: false });
  });

  await t.test('a message sent through the REST routes moves its conversation', async () => {
    const sent = await api.request('POST', '/api/v1/messages', {
      json: { conversationId: GROUP, clientId: 'k1', content: 'olá' },
      headers: { authorization: 'Bearer token-rui' },
    });
    assert.equal(sent.status, 201);
    const next = await ana(`/api/v1/history-sync/changes?${query({ cursor })}`);
    assert.deepEqual(next.body.changes, [{ scope: 'conversation', conversationId: GROUP, revision: 3 }]);
  });

  await t.test('the catalogue lists only the user\'s conversations', async () => {
    const catalogue = await ana(`/api/v1/history-sync/conversations?${query({ epoch: decoded.epoch })}`);
    assert.deepEqual(catalogue.body.conversationIds, [DIRECT, GROUP]);
    assert.equal(catalogue.body.epoch, decoded.epoch);
    const end = await ana(`/api/v1/history-sync/conversations?${query({ cursor: catalogue.body.nextCursor })}`);
    assert.deepEqual(end.body.conversationIds, []);
    assert.equal(end.body.nextCursor, catalogue.body.nextCursor);
  });

  await t.test('projections page by (createdAt, id) and keep the latest message', async () => {
    const page = await ana(`/api/v1/history-sync/conversations/${DIRECT}?${query({ limit: '2' })}`);
    assert.equal(page.body.status, 'available');
    assert.deepEqual(page.body.pageMessageIds, [message(1).id, message(2).id]);
    assert.deepEqual(page.body.messages.map((m) => m.id), [message(1).id, message(2).id, message(3).id]);
    assert.equal(page.body.hasMore, true);
    assert.equal(page.body.conversation.lastMessage.id, message(3).id);
    assert.equal(page.body.conversation.title, 'Rui');
    assert.equal(Object.keys(page.body.conversation).length, 13);
    const rest = await ana(`/api/v1/history-sync/conversations/${DIRECT}?${query({ limit: '2', cursor: page.body.nextCursor })}`);
    assert.deepEqual(rest.body.pageMessageIds, [message(3).id]);
    assert.equal(rest.body.hasMore, false);
    const foreign = await ana(`/api/v1/history-sync/conversations/${OTHERS}?${query({})}`);
    assert.equal(foreign.body.status, 'unavailable');
    assert.equal(foreign.body.messages.length, 0);
  });
});

test('reset, cursor ahead, foreign cursors and requested failures', async (t) => {
  const { api, ana, bare } = await setUp(t);
  const withoutCapabilities = await bare(`/api/v1/history-sync/conversations/${DIRECT}?${query({})}`);
  assert.equal(withoutCapabilities.status, 422);
  assert.equal((await bare(`/api/v1/history-sync/conversations?${query({})}`)).status, 200);
  const first = await ana(`/api/v1/history-sync/changes?${query({})}`);
  const { epoch } = JSON.parse(Buffer.from(first.body.nextCursor, 'base64url').toString());

  const ahead = encodeCursor('feed', { version: 1, userId: ANA, epoch, revision: 99 });
  const aheadAnswer = await ana(`/api/v1/history-sync/changes?${query({ cursor: ahead })}`);
  assert.equal(aheadAnswer.status, 409);
  assert.equal(aheadAnswer.body.error.code, 'HISTORY_CURSOR_AHEAD');

  const foreign = encodeCursor('feed', { version: 1, userId: RUI, epoch, revision: 0 });
  assert.equal((await ana(`/api/v1/history-sync/changes?${query({ cursor: foreign })}`)).status, 403);
  assert.equal((await ana(`/api/v1/history-sync/changes?${query({ cursor: `${first.body.nextCursor}=` })}`)).status, 422);

  await api.request('POST', '/__dev/history-sync/failures', {
    json: { userId: ANA, status: 429, retryAfter: 7, resource: 'projection' },
  });
  const limited = await ana(`/api/v1/history-sync/conversations/${DIRECT}?${query({})}`);
  assert.equal(limited.status, 429);
  assert.equal(limited.headers.get('retry-after'), '7');
  assert.equal((await ana(`/api/v1/history-sync/conversations/${DIRECT}?${query({})}`)).status, 200);

  const reset = await api.request('POST', '/__dev/history-sync/reset', { json: { userId: ANA } });
  assert.notEqual(reset.body.epoch, epoch);
  const stale = await ana(`/api/v1/history-sync/changes?${query({ cursor: first.body.nextCursor })}`);
  assert.equal(stale.status, 409);
  assert.equal(stale.body.error.code, 'HISTORY_RESET_REQUIRED');
  assert.equal((await ana(`/api/v1/history-sync/conversations?${query({ epoch })}`)).status, 409);

  const touched = await api.request('POST', '/__dev/history-sync/reset', { json: { userId: ANA, touch: true } });
  const fresh = await ana(`/api/v1/history-sync/changes?${query({})}`);
  assert.deepEqual(fresh.body.changes[fresh.body.changes.length - 1],
    { scope: 'history', conversationId: null, revision: touched.body.revision });
});

test('a generated large account pages through, and a change between pages shows up', async (t) => {
  const { api, ana } = await setUp(t);
  const seeded = await api.request('POST', '/__dev/seed', {
    json: { generate: { messages: [{ conversationId: GROUP, senderIds: [RUI, EVA], count: 250, startAt: at(10) }] } },
  });
  assert.equal(seeded.status, 201);
  assert.deepEqual(seeded.body.generated, [{ conversationId: GROUP, count: 250 }]);
  const refused = await api.request('POST', '/__dev/seed', {
    json: { generate: { messages: [{ conversationId: GROUP, senderIds: [], count: 1 }] } },
  });
  assert.equal(refused.status, 400);

  const read = (cursor) => ana(`/api/v1/history-sync/conversations/${GROUP}?${query(cursor ? { cursor } : {})}`);
  const first = await read();
  assert.equal(first.body.pageMessageIds.length, 100);
  assert.deepEqual(first.body.messages.slice(0, 2).map((m) => [m.senderId, m.content]),
    [[RUI, 'Mensagem 1'], [EVA, 'Mensagem 2']]);
  const revision = first.body.observedChangeRevision;

  // Eva edits the 150th message (on the next page) between the two reads.
  const target = (await read(first.body.nextCursor)).body.messages[49];
  assert.equal(target.content, 'Mensagem 150');
  const edited = await api.request('PATCH', `/api/v1/messages/${target.id}`, {
    headers: { authorization: 'Bearer token-eva' }, json: { content: 'editada' },
  });
  assert.equal(edited.status, 200);
  const second = await read(first.body.nextCursor);
  assert.equal(second.body.messages[49].content, 'editada');
  assert.ok(second.body.observedChangeRevision > revision);
  const third = await read(second.body.nextCursor);
  assert.equal(third.body.pageMessageIds.length, 50);
  assert.equal(third.body.hasMore, false);
});
