'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, ManualTimers } = require('../testing/harness');
const { DEMO_ACCOUNT, SECOND_USER } = require('../src/demo');

test('the demo\'s second user votes on a poll he is sent, the options in turn, and every member hears it', async (t) => {
  const timers = new ManualTimers();
  const api = await startServer({ devControl: true, timers });
  t.after(() => api.stop());
  assert.equal((await api.request('POST', '/__dev/demo')).status, 201);
  const session = api.server.store.createSession(DEMO_ACCOUNT);
  const demo = (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${session.accessToken}` },
  });
  const rui = (await demo('POST', '/api/v1/conversations/direct', { recipientId: SECOND_USER })).body.id;
  const socket = await api.connect({ token: session.accessToken });
  const updates = [];
  const reacted = [];
  socket.on('poll:updated', (event) => updates.push(event));
  socket.on('message:reaction', (event) => reacted.push(event));
  const settle = async (check) => {
    for (let turn = 0; turn < 100 && !check(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  };

  const polls = [];
  for (const clientId of ['poll-a', 'poll-b']) {
    const sent = await demo('POST', '/api/v1/messages', {
      conversationId: rui, clientId, poll: { question: 'Onde?', options: ['Praia', 'Serra', 'Campo'] },
    });
    assert.equal(sent.status, 201);
    polls.push(sent.body);
    timers.advance(1000);
  }
  await settle(() => updates.length >= 2);
  assert.deepEqual(updates.map((u) => [u.messageId, u.poll.totalVotes]), polls.map((p) => [p.id, 1]));
  assert.equal(updates.every((u) => !('myOptionId' in u.poll)), true, 'a broadcast carries nobody\'s choice');
  const counts = await Promise.all(polls.map(async (p) => (await demo('GET', `/api/v1/messages/${p.id}/poll`)).body));
  assert.deepEqual(counts.map((c) => c.options.map((o) => o.votes)), [[1, 0, 0], [0, 1, 0]]);
  assert.deepEqual(counts.map((c) => c.myOptionId), [null, null], 'his vote is not the demo account\'s');
  assert.equal(reacted.length, 0, 'a poll gets a vote, not a reaction');
});
