'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const next = (socket, event) => new Promise((resolve) => socket.once(event, (...args) => resolve(args)));
const ackOf = (socket, event, payload) => socket.timeout(2000).emitWithAck(event, payload);
const nothingWithin = (socket, event, ms = 150) => new Promise((resolve) => {
  const seen = [];
  const listener = (payload) => seen.push(payload);
  socket.on(event, listener);
  setTimeout(() => { socket.off(event, listener); resolve(seen); }, ms);
});

test('realtime features', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', {
    json: {
      users: [{ id: 'ana', username: 'ana' }, { id: 'rui', username: 'rui' }, { id: 'eva', username: 'eva' }],
      collections: { chat_conversations: [{ id: 'c1', type: 'direct', memberIds: ['ana', 'rui'] }] },
    },
  });
  const token = Object.fromEntries(seeded.body.users.map((u) => [u.id, u.accessToken]));
  const connect = async (user, extra = {}) => {
    const socket = await api.connect({ token: token[user], presenceVisibilityProtocol: 1, presenceVisible: true, ...extra });
    return socket;
  };

  await t.test('presence: ready on connect, subscribe answers and pushes later changes', async () => {
    const ana = await api.connect({ token: token.ana, presenceVisibilityProtocol: 1, presenceVisible: true });
    const answer = await ackOf(ana, 'presence:subscribe', { userIds: ['rui', 'rui'], requestId: 'presence-1' });
    assert.equal(answer.requestId, 'presence-1');
    assert.equal(answer.protocolVersion, 2);
    assert.equal(answer.ok, true);
    assert.equal(answer.presences.length, 1);
    const before = answer.presences[0];
    assert.equal(before.userId, 'rui');
    assert.equal(before.status, 'offline');
    assert.match(before.epoch, /^[0-9a-f-]{36}$/);
    assert.match(before.revision, /^\d+$/);

    const update = next(ana, 'presence:update');
    const rui = await connect('rui');
    const [online] = await update;
    assert.equal(online.status, 'online');
    assert.equal(online.epoch, before.epoch);
    assert.equal(BigInt(online.revision), BigInt(before.revision) + 1n);

    const hidden = next(ana, 'presence:update');
    const visibility = await ackOf(rui, 'presence:visibility', { protocolVersion: 1, sequence: 1, visible: false });
    assert.deepEqual(visibility, { protocolVersion: 1, sequence: 1, visible: false, ok: true });
    const [offline] = await hidden;
    assert.equal(offline.status, 'offline');
    assert.equal(offline.lastSeenBasis, 'background');

    const stale = await ackOf(rui, 'presence:visibility', { protocolVersion: 1, sequence: 1, visible: true });
    assert.equal(stale.ok, false);
    rui.disconnect();
    ana.disconnect();
  });

  await t.test('presence: malformed requests are answered with ok false', async () => {
    const ana = await connect('ana');
    const cases = [
      ['no request id', { userIds: ['rui'] }],
      ['ids not a list', { userIds: 'rui', requestId: 'presence-2' }],
      ['too many ids', { userIds: Array.from({ length: 51 }, (_, i) => `u${i}`), requestId: 'presence-3' }],
      ['empty id', { userIds: [''], requestId: 'presence-4' }],
    ];
    for (const [name, payload] of cases) {
      const answer = await ackOf(ana, 'presence:subscribe', payload);
      assert.equal(answer.ok, false, name);
      assert.equal(answer.error.code, 'invalid_request', name);
    }
    const bad = await ackOf(ana, 'presence:visibility', { protocolVersion: 2, sequence: 1, visible: true });
    assert.equal(bad.ok, false);
    ana.disconnect();
  });

  await t.test('presence and typing leave the store\'s generation alone, a mark raises it', async () => {
    const { store } = api.server;
    const ana = await connect('ana');
    const before = store.generation;
    await ackOf(ana, 'presence:subscribe', { userIds: ['rui'], requestId: 'presence-generation' });
    await ackOf(ana, 'presence:visibility', { protocolVersion: 1, sequence: 5, visible: false });
    ana.emit('typing', { conversationId: 'c1', isTyping: true });
    await ackOf(ana, 'presence:subscribe', { userIds: ['eva'], requestId: 'presence-generation-2' });
    assert.equal(store.generation, before);
    ana.emit('message:read', { conversationId: 'c1', messageIds: ['m1'] });
    await ackOf(ana, 'presence:subscribe', { userIds: ['rui'], requestId: 'presence-generation-3' });
    assert.ok(store.generation > before);
    ana.disconnect();
  });

  await t.test('typing and marks reach the other members only, and the hooks hear the marks', async () => {
    const heard = [];
    const remove = api.server.realtime.onClientEvent('message:read', (event) => heard.push(event));
    t.after(remove);
    const ana = await connect('ana');
    const rui = await connect('rui');
    const eva = await connect('eva');
    const evaSaw = nothingWithin(eva, 'typing', 300);

    const typing = next(rui, 'typing');
    ana.emit('typing', { conversationId: 'c1', isTyping: true });
    const [event] = await typing;
    assert.deepEqual({ ...event, timestamp: undefined },
      { conversationId: 'c1', userId: 'ana', isTyping: true, timestamp: undefined });

    const read = next(rui, 'message:read');
    ana.emit('message:read', { conversationId: 'c1', messageIds: ['m1', 'm2'] });
    const [mark] = await read;
    assert.deepEqual(mark.messageIds, ['m1', 'm2']);
    assert.equal(mark.userId, 'ana');
    assert.equal(heard.length, 1);

    // Not a member, unknown conversation, malformed: nothing is relayed.
    const anaSaw = nothingWithin(ana, 'typing', 300);
    eva.emit('typing', { conversationId: 'c1', isTyping: true });
    rui.emit('typing', { conversationId: 'nope', isTyping: true });
    rui.emit('typing', { conversationId: 'c1', isTyping: 'yes' });
    rui.emit('message:delivered', { conversationId: 'c1', messageIds: [] });
    assert.deepEqual(await anaSaw, []);
    assert.deepEqual(await evaSaw, []);
    assert.equal(heard.length, 1);
    for (const socket of [ana, rui, eva]) socket.disconnect();
  });

  await t.test('control: refusal codes, silent acknowledgements, ping timing, server disconnect', async () => {
    for (const code of ['ACCOUNT_SUSPENDED', 'SERVICE_UNAVAILABLE']) {
      await api.request('POST', '/__dev/realtime', { json: { refuseCode: code } });
      const error = await connect('ana').then(() => assert.fail('connected'), (e) => e);
      assert.equal(error.data.code, code);
    }
    const bad = await api.request('POST', '/__dev/realtime', { json: { refuseCode: 'NOPE' } });
    assert.equal(bad.status, 400);
    await api.request('POST', '/__dev/realtime', { json: { refuseCode: null, answerPresenceAcks: false } });
    const ana = await connect('ana');
    const silent = await ana.timeout(200).emitWithAck('presence:subscribe', { userIds: ['rui'], requestId: 'presence-9' })
      .then(() => 'answered', () => 'timed out');
    assert.equal(silent, 'timed out');

    const set = await api.request('POST', '/__dev/realtime', { json: { answerPresenceAcks: true, pingInterval: 100, pingTimeout: 200 } });
    assert.equal(set.body.pingInterval, 100);
    const gone = next(ana, 'disconnect');
    const cut = await api.request('POST', '/__dev/realtime/disconnect', { json: { userId: 'ana' } });
    assert.deepEqual(cut.body, { disconnected: 1 });
    assert.equal((await gone)[0], 'io server disconnect');
  });
});

test('emit-with-ack control route collects the answers of the user\'s sockets', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', { json: { users: [{ id: 'ana', username: 'ana' }] } });
  const ana = await api.connect({ token: seeded.body.users[0].accessToken });
  ana.on('call:ping', (value, ack) => ack({ pong: value }));
  const answered = await api.request('POST', '/__dev/realtime/emit-with-ack',
    { json: { userId: 'ana', event: 'call:ping', args: [7] } });
  assert.deepEqual(answered.body, { answers: [{ pong: 7 }] });
  const silent = await api.request('POST', '/__dev/realtime/emit-with-ack',
    { json: { userId: 'ana', event: 'nobody-answers', timeoutMs: 100 } });
  assert.deepEqual(silent.body, { answers: null });
});
