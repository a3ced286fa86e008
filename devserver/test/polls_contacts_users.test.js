'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';
const EVA = 'e0e0e0e0e0e0e0e0e0e0e0e0';

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', displayName: 'Ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', displayName: 'Rui Costa', userNumber: 1234, accessToken: 'token-rui' },
        { id: EVA, username: 'eva', displayName: 'Eva', email: 'eva@example.com', userNumber: 12345, accessToken: 'token-eva' },
      ],
    },
  });
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}` },
  });
  const ana = as('token-ana');
  const conversationId = (await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI })).body.id;
  return { api, ana, rui: as('token-rui'), conversationId };
}

test('user search', async (t) => {
  const { ana } = await setUp(t);
  const names = async (q) => {
    const answer = await ana('GET', `/api/v1/users?q=${encodeURIComponent(q)}`);
    assert.equal(answer.status, 200);
    return answer.body.map((contact) => contact.name);
  };
  assert.deepEqual(await names('COSTA'), ['Rui Costa']);
  assert.deepEqual(await names('example.com'), ['Eva']);
  assert.deepEqual(await names('ana'), [], 'the caller is never among the results');
  assert.deepEqual(await names(''), []);
  assert.deepEqual((await ana('GET', '/api/v1/users?q=eva')).body,
    [{ id: EVA, name: 'Eva', email: 'eva@example.com', userNumber: 12345 }]);
});

test('user search by user number: digits with or without "#" begin the number, an exact one first', async (t) => {
  const { ana } = await setUp(t);
  const cases = [
    ['#12345', ['Eva']],
    ['12345', ['Eva']],
    ['#1234', ['Rui Costa', 'Eva']],
    ['#123', ['Eva', 'Rui Costa']],
    ['1', ['Eva', 'Rui Costa']],
    ['#234', []],
    ['#', []],
    ['#12a', []],
  ];
  for (const [q, expected] of cases) {
    const answer = await ana('GET', `/api/v1/users?q=${encodeURIComponent(q)}`);
    assert.deepEqual(answer.body.map((contact) => contact.name), expected, q);
  }
  assert.equal((await ana('GET', '/api/v1/users?q=1234')).body[0].userNumber, 1234);
});

test('a poll: sent, read with the own choice, voted, heard by every member', async (t) => {
  const { api, ana, rui, conversationId } = await setUp(t);
  const heard = await api.connect({ token: 'token-rui' });
  const updates = [];
  heard.on('poll:updated', (payload) => updates.push(payload));

  const body = { conversationId, clientId: 'p1', poll: { question: ' Onde? ', options: [' Praia ', 'Serra'] } };
  const sent = await ana('POST', '/api/v1/messages', body);
  assert.equal(sent.status, 201);
  assert.equal(sent.body.content, 'Onde?');
  assert.deepEqual(sent.body.poll, {
    question: 'Onde?',
    options: [{ id: 'o1', label: 'Praia', votes: 0 }, { id: 'o2', label: 'Serra', votes: 0 }],
    totalVotes: 0,
    revision: 0,
  });
  assert.equal((await ana('POST', '/api/v1/messages', body)).body.id, sent.body.id);
  const pollPath = `/api/v1/messages/${sent.body.id}/poll`;
  assert.equal((await rui('GET', pollPath)).body.myOptionId, null);

  const voted = await rui('PUT', `${pollPath}/vote`, { optionId: 'o2' });
  assert.equal(voted.status, 200);
  assert.equal(voted.body.myOptionId, 'o2');
  assert.equal(voted.body.totalVotes, 1);
  assert.equal(voted.body.revision, 1);
  const changed = await rui('PUT', `${pollPath}/vote`, { optionId: 'o1' });
  assert.deepEqual(changed.body.options.map((o) => o.votes), [1, 0], 'a new choice replaces the old one');
  assert.equal((await ana('GET', pollPath)).body.myOptionId, null, 'choices are personal');

  for (let turn = 0; turn < 50 && updates.length < 2; turn += 1) await new Promise((r) => setTimeout(r, 10));
  assert.equal(updates.length, 2);
  assert.deepEqual(Object.keys(updates[1]), ['conversationId', 'messageId', 'poll']);
  assert.equal(updates[1].poll.revision, 2);
  assert.equal('myOptionId' in updates[1].poll, false, 'a broadcast never carries a vote');

  assert.equal((await rui('PUT', `${pollPath}/vote`, { optionId: 'o9' })).status, 422);
  assert.equal((await ana('PATCH', `/api/v1/messages/${sent.body.id}`, { content: 'x' })).status, 409);
  for (const poll of [{ question: 'Q', options: ['só uma'] }, { question: ' ', options: ['a', 'b'] },
    { question: 'Q', options: ['a', ' '] }]) {
    const answer = await ana('POST', '/api/v1/messages', { conversationId, clientId: `bad-${Math.random()}`, poll });
    assert.equal(answer.status, 422, JSON.stringify(poll));
  }
});

test('a contact card carries the shared user\'s name', async (t) => {
  const { ana, conversationId } = await setUp(t);
  const sent = await ana('POST', '/api/v1/messages', {
    conversationId, clientId: 'c1', content: '', contactCard: { userId: EVA },
  });
  assert.equal(sent.status, 201);
  assert.equal(sent.body.content, 'Contato: Eva');
  assert.deepEqual(sent.body.contactCard, { userId: EVA, name: 'Eva' });
  const unknown = await ana('POST', '/api/v1/messages', {
    conversationId, clientId: 'c2', content: '', contactCard: { userId: 'f'.repeat(24) },
  });
  assert.equal(unknown.status, 404);
  const withText = await ana('POST', '/api/v1/messages', {
    conversationId, clientId: 'c3', content: '', contactCard: { userId: EVA }, replyTo: { messageId: sent.body.id },
  });
  assert.equal(withText.status, 422);
});
