'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';

const next = (socket, event) => new Promise((resolve) => socket.once(event, (...args) => resolve(args)));
const collect = (socket, event) => {
  const seen = [];
  socket.on(event, (payload) => seen.push(payload));
  return seen;
};
const settle = () => new Promise((resolve) => setTimeout(resolve, 200));

test('delivery and read marks reach the message and its sender', async (t) => {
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
  const ana = as('token-ana');
  const rui = as('token-rui');
  const id = (await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI })).body.id;
  const sent = (await ana('POST', '/api/v1/messages', { conversationId: id, clientId: 'k1', content: 'oi' })).body;
  const own = (await rui('POST', '/api/v1/messages', { conversationId: id, clientId: 'r1', content: 'olá' })).body;
  const cursor = (await rui('GET', '/api/v1/sync/messages')).body.nextCursor;

  const anaSocket = await api.connect({ token: 'token-ana' });
  const ruiSocket = await api.connect({ token: 'token-rui' });
  const anaReceipts = collect(anaSocket, 'message:receipt');
  const ruiReceipts = collect(ruiSocket, 'message:receipt');

  const delivered = next(anaSocket, 'message:receipt');
  ruiSocket.emit('message:delivered', { conversationId: id, messageIds: [sent.id] });
  const [receipt] = await delivered;
  assert.equal(receipt.conversationId, id);
  assert.equal(receipt.type, 'delivered');
  assert.deepEqual([receipt.message.id, receipt.message.deliveredTo, receipt.message.readBy], [sent.id, [RUI], []]);

  const read = next(anaSocket, 'message:receipt');
  ruiSocket.emit('message:read', { conversationId: id, messageIds: [sent.id, own.id, 'unknown'] });
  const [readReceipt] = await read;
  assert.equal(readReceipt.type, 'read');
  assert.deepEqual(readReceipt.message.readBy, [RUI]);

  // Repeated marks and marks on one's own message change nothing and notify nobody.
  ruiSocket.emit('message:read', { conversationId: id, messageIds: [sent.id] });
  anaSocket.emit('message:delivered', { conversationId: id, messageIds: [sent.id] });
  await settle();
  assert.equal(anaReceipts.length, 2);
  assert.equal(ruiReceipts.length, 0);

  const page = (await ana('GET', `/api/v1/conversations/${id}/messages`)).body.items;
  const stored = page.find((m) => m.id === sent.id);
  assert.deepEqual([stored.deliveredTo, stored.readBy], [[RUI], [RUI]]);
  const mine = page.find((m) => m.id === own.id);
  assert.deepEqual([mine.deliveredTo, mine.readBy], [[], []]);

  // The change is in the sync feed after the earlier cursor.
  const feed = (await rui('GET', `/api/v1/sync/messages?after=${cursor}`)).body.messages;
  assert.deepEqual(feed.map((m) => m.id), [sent.id]);
});

test('a read lowers the reader\'s unread count to what is still unread, and both members hear the history changed', async (t) => {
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
  const ana = as('token-ana');
  const rui = as('token-rui');
  const id = (await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI })).body.id;
  const sent = [];
  for (const content of ['um', 'dois', 'três']) {
    sent.push((await rui('POST', '/api/v1/messages', { conversationId: id, clientId: content, content })).body.id);
  }
  const unread = async () => (await ana('GET', '/api/v1/conversations?scope=active')).body.items
    .find((c) => c.id === id).unreadCount;
  const capabilities = Object.fromEntries(['voice-notes', 'status-replies', 'polls', 'contact-cards',
    'inbox-eligibility'].map((name) => [`x-trivalo-${name}`, '1']));
  const projected = async () => (await api.request('GET', `/api/v1/history-sync/conversations/${id}?schemaVersion=3`, {
    headers: { authorization: 'Bearer token-ana', ...capabilities },
  })).body.conversation.unreadCount;
  assert.equal(await unread(), 3);

  // Both have synchronised once, so their feeds are announced from now on.
  for (const who of [ana, rui]) assert.equal((await who('GET', '/api/v1/history-sync/changes?schemaVersion=3')).status, 200);
  const anaSocket = await api.connect({ token: 'token-ana' });
  const ruiSocket = await api.connect({ token: 'token-rui' });
  const anaHints = collect(anaSocket, 'history:changed');
  const ruiHints = collect(ruiSocket, 'history:changed');

  // Delivery alone leaves the count; a read takes off what it read, and the rest stays counted.
  let receipt = next(ruiSocket, 'message:receipt');
  anaSocket.emit('message:delivered', { conversationId: id, messageIds: sent });
  await receipt;
  await settle();
  assert.equal(await unread(), 3);
  const hintsBefore = [anaHints.length, ruiHints.length];
  receipt = next(ruiSocket, 'message:receipt');
  anaSocket.emit('message:read', { conversationId: id, messageIds: sent.slice(0, 2) });
  await receipt;
  await settle();
  assert.deepEqual([await unread(), await projected()], [1, 1]);
  assert.ok(anaHints.length > hintsBefore[0], 'the reader synchronises the count it now has');
  assert.ok(ruiHints.length > hintsBefore[1], 'the sender synchronises the marks on his messages');

  receipt = next(ruiSocket, 'message:receipt');
  anaSocket.emit('message:read', { conversationId: id, messageIds: [sent[2]] });
  const [last] = await receipt;
  assert.deepEqual([last.message.deliveredTo, last.message.readBy], [[ANA], [ANA]]);
  await settle();
  assert.deepEqual([await unread(), await projected()], [0, 0]);
});
