'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a3a3a3a3a3a3a3a3a3a3a3a3';
const RUI = 'b3b3b3b3b3b3b3b3b3b3b3b3';
const PATH = '/api/v1/messages/reaction-preference';

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', accessToken: 'token-rui' },
      ],
    },
  });
  assert.equal(seeded.status, 201);
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}` },
  });
  return { api, ana: as('token-ana'), rui: as('token-rui') };
}

test('reaction preference: a thumbs up until chosen, then the choice, each user on their own', async (t) => {
  const { ana, rui } = await setUp(t);
  assert.deepEqual((await ana('GET', PATH)).body, { emoji: '👍' });

  const chosen = await ana('PUT', PATH, { emoji: '🔥' });
  assert.equal(chosen.status, 200);
  assert.deepEqual(chosen.body, { emoji: '🔥' });
  assert.deepEqual((await ana('GET', PATH)).body, { emoji: '🔥' });
  assert.deepEqual((await rui('GET', PATH)).body, { emoji: '👍' }, 'another user keeps his own');

  // The heart keeps its variation selector exactly as sent.
  await ana('PUT', PATH, { emoji: '\u2764\uFE0F' });
  assert.equal((await ana('GET', PATH)).body.emoji, '\u2764\uFE0F');
});

test('reaction preference: only {emoji: text} is taken, and only with a token', async (t) => {
  const { api, ana } = await setUp(t);
  for (const body of [null, [], {}, { emoji: '' }, { emoji: '  ' }, { emoji: 3 }, { emoji: '🔥', other: 1 },
    { emoji: 'x'.repeat(33) }]) {
    const answer = await ana('PUT', PATH, body);
    assert.equal(answer.status, 400, JSON.stringify(body));
  }
  assert.deepEqual((await ana('GET', PATH)).body, { emoji: '👍' }, 'nothing refused was stored');
  assert.equal((await api.request('GET', PATH)).status, 401);
  assert.equal((await api.request('PUT', PATH, { json: { emoji: '🔥' } })).status, 401);
});
