'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', displayName: 'Ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', displayName: 'Rui', accessToken: 'token-rui' },
      ],
    },
  });
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}` },
  });
  return { api, ana: as('token-ana'), rui: as('token-rui') };
}

test('direct conversations, messages and list state', async (t) => {
  const { api, ana, rui } = await setUp(t);
  const created = await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI });
  assert.equal(created.status, 201);
  const id = created.body.id;
  assert.match(id, /^[0-9a-f]{24}$/);
  assert.equal((await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI })).status, 200);

  await t.test('one message per sender and client id', async () => {
    const body = { conversationId: id, clientId: 'k1', content: ' oi ' };
    const first = await ana('POST', '/api/v1/messages', body);
    const again = await ana('POST', '/api/v1/messages', body);
    assert.equal(first.status, 201);
    assert.equal(again.status, 200);
    assert.equal(again.body.id, first.body.id);
    assert.equal(first.body.content, 'oi');
    const page = await rui('GET', `/api/v1/conversations/${id}/messages`);
    assert.equal(page.body.items.length, 1);
    const list = await rui('GET', '/api/v1/conversations');
    assert.equal(list.body.items[0].unreadCount, 1);
    assert.equal(list.body.items[0].lastMessage.id, first.body.id);
  });

  await t.test('blank messages and other people\'s edits are refused', async () => {
    const blank = await ana('POST', '/api/v1/messages', { conversationId: id, clientId: 'k2', content: '  ' });
    assert.equal(blank.status, 422);
    assert.equal(blank.body.error.code, 'VALIDATION_ERROR');
    const [message] = (await ana('GET', `/api/v1/conversations/${id}/messages`)).body.items;
    assert.equal((await rui('PATCH', `/api/v1/messages/${message.id}`, { content: 'x' })).status, 403);
  });

  await t.test('archive unpins, pin of an archived conversation is a conflict, mute forever', async () => {
    assert.equal((await ana('PUT', `/api/v1/conversations/${id}/pin`)).status, 204);
    assert.equal((await ana('PUT', `/api/v1/conversations/${id}/archive`)).status, 204);
    const pin = await ana('PUT', `/api/v1/conversations/${id}/pin`);
    assert.equal(pin.status, 409);
    assert.equal(pin.body.error.code, 'CONVERSATION_ARCHIVED');
    const archived = await ana('GET', '/api/v1/conversations?scope=archived');
    assert.deepEqual(archived.body.items.map((s) => [s.isArchived, s.isPinned]), [[true, false]]);
    assert.equal((await ana('PUT', `/api/v1/conversations/${id}/mute`, { duration: 'forever' })).status, 204);
    const muted = (await ana('GET', '/api/v1/conversations?scope=archived')).body.items[0];
    assert.deepEqual([muted.isMuted, muted.muteExpiresAt], [true, null]);
    assert.equal((await ana('PUT', `/api/v1/conversations/${id}/mute`, { duration: 'always' })).status, 422);
  });

  await t.test('a removed entry comes back with the next message', async () => {
    assert.equal((await ana('DELETE', `/api/v1/conversations/${id}/list-entry`)).status, 204);
    assert.equal((await ana('GET', '/api/v1/conversations')).body.items.length, 0);
    assert.equal((await ana('PUT', `/api/v1/conversations/${id}/archive`)).status, 409);
    await rui('POST', '/api/v1/messages', { conversationId: id, clientId: 'r1', content: 'voltei' });
    const items = (await ana('GET', '/api/v1/conversations')).body.items;
    assert.equal(items.length, 1);
    // The history before the removal stays cleared.
    const page = await ana('GET', `/api/v1/conversations/${id}/messages`);
    assert.deepEqual(page.body.items.map((m) => m.content), ['voltei']);
  });

  await t.test('blocking', async () => {
    assert.equal((await ana('PUT', `/api/v1/users/${RUI}/block`)).status, 204);
    assert.deepEqual((await ana('GET', `/api/v1/users/${RUI}/block-status`)).body, { blockedByMe: true });
    const refused = await rui('POST', '/api/v1/messages', { conversationId: id, clientId: 'r2', content: 'oi' });
    assert.equal(refused.body.error.code, 'DIRECT_CONNECTION_UNAVAILABLE');
    assert.equal((await ana('DELETE', `/api/v1/users/${RUI}/block`)).status, 204);
    assert.deepEqual((await ana('GET', `/api/v1/users/${RUI}/block-status`)).body, { blockedByMe: false });
  });

  await t.test('the sync feed follows every change once, in order', async () => {
    const first = await ana('GET', '/api/v1/sync/messages?limit=1');
    assert.equal(first.body.messages.length, 1);
    assert.equal(first.body.hasMore, true);
    const rest = await ana('GET', `/api/v1/sync/messages?after=${first.body.nextCursor}`);
    assert.equal(rest.body.hasMore, false);
    const ids = [...first.body.messages, ...rest.body.messages].map((m) => m.id);
    assert.equal(new Set(ids).size, ids.length);
  });

  const state = await api.request('GET', '/__dev/state');
  assert.ok(state.body.collections.chat_messages.length >= 2);
});

test('list-state and block events reach the user\'s sockets with UUID delivery ids', async (t) => {
  const { api, ana } = await setUp(t);
  const events = [];
  (await api.connect({ token: 'token-ana' })).onAny((event, payload) => {
    if (event === 'direct:user-state.updated' || event === 'user:block.updated') events.push({ event, payload });
  });
  const id = (await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI })).body.id;
  assert.equal((await ana('PUT', `/api/v1/conversations/${id}/archive`)).status, 204);
  assert.equal((await ana('PUT', `/api/v1/users/${RUI}/block`)).status, 204);

  for (let turn = 0; turn < 200 && events.length < 2; turn += 1) await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual(events.map((e) => e.event), ['direct:user-state.updated', 'user:block.updated']);
  for (const { payload } of events) {
    assert.match(payload.eventId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  }
});
