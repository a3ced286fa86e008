'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a6a6a6a6a6a6a6a6a6a6a6a6';
const RUI = 'b6b6b6b6b6b6b6b6b6b6b6b6';
const EVA = 'c6c6c6c6c6c6c6c6c6c6c6c6';
const START = { clientId: '5b1f1c3e-8a8e-4c59-9d55-0d6f1f2b7a10', durationMinutes: 15, latitude: -23.5614, longitude: -46.6559 };

// Ana and Rui share a direct conversation; Eva is signed in but outside it.
async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', accessToken: 'token-rui' },
        { id: EVA, username: 'eva', accessToken: 'token-eva' },
      ],
    },
  });
  assert.equal(seeded.status, 201);
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}` },
  });
  const ana = as('token-ana');
  const conversationId = (await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI })).body.id;
  const start = (body = START) => ana('POST', `/api/v1/conversations/${conversationId}/live-locations`, body);
  return { api, ana, rui: as('token-rui'), eva: as('token-eva'), conversationId, start };
}

const live = (id) => `/api/v1/messages/${id}/live-location`;
const fix = (sequence, latitude = -23.56, longitude = -46.65) => ({ latitude, longitude, sequence });

test('a start creates one uneditable message per client id and tells the members', async (t) => {
  const { api, ana, start, conversationId, rui } = await setUp(t);
  const heard = [];
  (await api.connect({ token: 'token-rui' })).on('message:new', (message) => heard.push(message));

  const before = Date.now();
  const created = await start();
  assert.equal(created.status, 201);
  const message = created.body;
  assert.equal(message.content, 'Localização em tempo real');
  assert.equal(message.clientId, START.clientId);
  assert.equal(message.conversationId, conversationId);
  assert.equal(message.senderId, ANA);
  assert.deepEqual(Object.keys(message.liveLocation), ['expiresAt']);
  const lasts = Date.parse(message.liveLocation.expiresAt) - Date.parse(message.createdAt);
  assert.equal(lasts, 15 * 60000);
  assert.ok(Date.parse(message.createdAt) >= before - 1000);

  const repeated = await start();
  assert.equal(repeated.status, 200, 'a retry with the same client id is the same share');
  assert.deepEqual(repeated.body, message);
  const edit = await ana('PATCH', `/api/v1/messages/${message.id}`, { content: 'Outra coisa' });
  assert.equal(edit.status, 409, 'its text is what marks it, so it cannot be edited');

  for (let turn = 0; turn < 100 && heard.length === 0; turn += 1) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(heard, [message], 'one message:new, not one per retry');
  const page = await rui('GET', `/api/v1/conversations/${conversationId}/messages`);
  assert.deepEqual(page.body.items.map((m) => m.liveLocation), [message.liveLocation]);
});

test('a start refuses bad input, strangers, a blocked contact and a client id used elsewhere', async (t) => {
  const { ana, eva, start, conversationId } = await setUp(t);
  const path = `/api/v1/conversations/${conversationId}/live-locations`;
  await ana('POST', '/api/v1/messages', { conversationId, clientId: 'text-1', content: 'Oi' });
  const cases = [
    ['duration 30', () => start({ ...START, durationMinutes: 30 }), 422],
    ['blank client id', () => start({ ...START, clientId: ' ' }), 422],
    ['latitude 91', () => start({ ...START, latitude: 91 }), 422],
    ['longitude as text', () => start({ ...START, longitude: '-46.6' }), 422],
    ['no body', () => ana('POST', path), 422],
    ['not a member', () => eva('POST', path, START), 403],
    ['unknown conversation', () => ana('POST', '/api/v1/conversations/ffffffffffffffffffffffff/live-locations', START), 404],
    ['client id of a text message', () => start({ ...START, clientId: 'text-1' }), 409],
  ];
  for (const [name, send, status] of cases) assert.equal((await send()).status, status, name);
  assert.equal((await ana('PUT', `/api/v1/users/${RUI}/block`)).status, 204);
  const blocked = await start();
  assert.deepEqual([blocked.status, blocked.body.error.code], [409, 'DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER']);
  const page = await ana('GET', `/api/v1/conversations/${conversationId}/messages`);
  assert.equal(page.body.items.filter((m) => m.liveLocation).length, 0, 'nothing refused was stored');
});

test('fixes: the sender only, numbers rising, and members read the last one', async (t) => {
  const { ana, rui, eva, start } = await setUp(t);
  const { id } = (await start()).body;

  const first = await rui('GET', live(id));
  assert.equal(first.status, 200);
  assert.equal(first.body.status, 'active');
  assert.deepEqual([first.body.latitude, first.body.longitude], [START.latitude, START.longitude]);

  const accepted = await ana('PUT', live(id), fix(1, -23.57, -46.64));
  assert.equal(accepted.status, 200);
  assert.deepEqual({ ...accepted.body, updatedAt: undefined }, { status: 'active', messageId: id, sequence: 1, updatedAt: undefined });
  // A fix lost on the way leaves a gap; the next number still counts.
  assert.equal((await ana('PUT', live(id), fix(3, -23.58, -46.63))).body.sequence, 3);

  const refused = [
    ['the same number again', () => ana('PUT', live(id), fix(3, 0, 0)), 409],
    ['an older number', () => ana('PUT', live(id), fix(2, 0, 0)), 409],
    ['sequence 0', () => ana('PUT', live(id), fix(0, 0, 0)), 422],
    ['a fractional sequence', () => ana('PUT', live(id), fix(4.5, 0, 0)), 422],
    ['a member who is not the sender', () => rui('PUT', live(id), fix(9, 0, 0)), 403],
    ['a stranger', () => eva('PUT', live(id), fix(9, 0, 0)), 404],
  ];
  for (const [name, send, status] of refused) assert.equal((await send()).status, status, name);

  const read = (await rui('GET', live(id))).body;
  assert.deepEqual({ ...read, updatedAt: undefined }, {
    messageId: id, conversationId: read.conversationId, senderId: ANA, status: 'active',
    latitude: -23.58, longitude: -46.63, updatedAt: undefined, expiresAt: read.expiresAt,
  });
  assert.ok(!Number.isNaN(Date.parse(read.updatedAt)));
  assert.equal((await eva('GET', live(id))).status, 404, 'a stranger learns nothing');

  const text = await ana('POST', '/api/v1/messages', { conversationId: read.conversationId, clientId: 't', content: 'Oi' });
  assert.equal((await rui('GET', live(text.body.id))).status, 404, 'a plain message has no live location');
});

test('ending: by the sender, twice is fine, and fixes and reads then say stopped', async (t) => {
  const { ana, rui, start } = await setUp(t);
  const { id, conversationId } = (await start()).body;
  assert.equal((await rui('DELETE', live(id))).status, 403);
  assert.equal((await ana('DELETE', live(id))).status, 204);
  assert.equal((await ana('DELETE', live(id))).status, 204);

  const read = (await rui('GET', live(id))).body;
  assert.equal(read.status, 'stopped');
  assert.equal(read.latitude, undefined, 'an ended share shows no position');
  const answer = (await ana('PUT', live(id), fix(1))).body;
  assert.deepEqual([answer.status, answer.sequence], ['stopped', 0]);
  const page = await rui('GET', `/api/v1/conversations/${conversationId}/messages`);
  assert.equal(page.body.items[0].liveLocation.stoppedAt, read.stoppedAt, 'the message carries its stop time');
});

test('clean-up by client id ends what the start left and succeeds when nothing landed', async (t) => {
  const { ana, rui, start, conversationId } = await setUp(t);
  const cleanUp = (who, clientId) => who('DELETE', `/api/v1/conversations/${conversationId}/live-locations/${clientId}`);
  assert.equal((await cleanUp(ana, 'never-sent')).status, 204);

  const { id } = (await start()).body;
  assert.equal((await cleanUp(rui, START.clientId)).status, 204);
  assert.equal((await rui('GET', live(id))).body.status, 'active', 'another member\'s client id is not theirs');
  assert.equal((await cleanUp(ana, START.clientId)).status, 204);
  assert.equal((await rui('GET', live(id))).body.status, 'stopped');
});

test('the control route forces answers and expiry', async (t) => {
  const { api, ana, rui, start } = await setUp(t);
  const { id } = (await start()).body;
  const control = (json) => api.request('POST', '/__dev/live-locations', { json });

  assert.equal((await control({ messageId: id, answer: 410 })).status, 200);
  assert.equal((await ana('PUT', live(id), fix(1))).status, 410);
  assert.equal((await rui('GET', live(id))).status, 410);
  await control({ messageId: id, answer: 'expired' });
  assert.equal((await ana('PUT', live(id), fix(1))).body.status, 'expired');
  await control({ messageId: id, answer: null });
  assert.equal((await ana('PUT', live(id), fix(1))).body.status, 'active');

  await control({ messageId: id, expireNow: true });
  assert.equal((await rui('GET', live(id))).body.status, 'expired');
  assert.equal((await ana('DELETE', live(id))).status, 410, 'an expired share cannot be ended');

  for (const json of [{}, { messageId: id, answer: 'paused' }, { messageId: id, answer: 200 }, { messageId: 'nope' }]) {
    assert.equal((await control(json)).status, 400, JSON.stringify(json));
  }
});
