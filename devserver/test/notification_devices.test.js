'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a3a3a3a3a3a3a3a3a3a3a3a3';
const RUI = 'b3b3b3b3b3b3b3b3b3b3b3b3';
const INSTALLATION = '3f2b8c1e-5d4a-4b6f-9e7d-1a2b3c4d5e6f';
const DEVICES = '/api/v1/notification-devices';

const windowsBody = (extra = {}) => ({
  platform: 'windows',
  channel: 'wns',
  credential: { channelUri: 'https://push.example/channel/abcdef0123456789' },
  notificationsPermission: 'granted',
  ...extra,
});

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
  return { ana: as('token-ana'), rui: as('token-rui') };
}

test('notification devices: register, list, re-register in place, revoke, register anew', async (t) => {
  const { ana, rui } = await setUp(t);
  const first = await ana('PUT', `${DEVICES}/${INSTALLATION}`, windowsBody({ preferences: { messages: true } }));
  assert.equal(first.status, 200);
  assert.match(first.body.id, /^[a-f0-9]{24}$/);
  assert.equal(first.body.installationId, INSTALLATION);
  assert.equal(first.body.platform, 'windows');
  assert.equal(first.body.channel, 'wns');
  assert.equal(first.body.status, 'active');
  assert.deepEqual(first.body.preferences, { messages: true });
  assert.equal(first.body.credential, undefined, 'the push address is never answered');

  const again = await ana('PUT', `${DEVICES}/${INSTALLATION}`, windowsBody());
  assert.equal(again.body.id, first.body.id, 'one active record per user and installation');
  assert.deepEqual(again.body.preferences, { messages: true }, 'preferences left out are kept');

  const listed = await ana('GET', `${DEVICES}?limit=100&installationId=${INSTALLATION}`);
  assert.equal(listed.status, 200);
  assert.deepEqual(listed.body.items.map((item) => item.id), [first.body.id]);
  assert.deepEqual((await rui('GET', `${DEVICES}?limit=100`)).body.items, [], 'each user sees only their own');
  assert.equal((await rui('DELETE', `${DEVICES}/${first.body.id}`)).body.error.code, 'NOTIFICATION_DEVICE_NOT_FOUND');

  const revoked = await ana('DELETE', `${DEVICES}/${first.body.id}`);
  assert.equal(revoked.status, 200);
  assert.equal(revoked.body.status, 'revoked');
  assert.equal((await ana('DELETE', `${DEVICES}/${first.body.id}`)).body.status, 'revoked', 'revoking twice answers the same');

  const fresh = await ana('PUT', `${DEVICES}/${INSTALLATION}`, windowsBody());
  assert.notEqual(fresh.body.id, first.body.id);
  const both = (await ana('GET', `${DEVICES}?limit=100`)).body.items;
  assert.deepEqual(both.map((item) => [item.id, item.status]).sort(),
    [[first.body.id, 'revoked'], [fresh.body.id, 'active']].sort());
});

test('notification devices: bad queries, bodies and ids are refused with their codes', async (t) => {
  const { ana } = await setUp(t);
  const cases = [
    ['limit 0', 'GET', `${DEVICES}?limit=0`, undefined, 400, 'VALIDATION_ERROR'],
    ['limit 101', 'GET', `${DEVICES}?limit=101`, undefined, 400, 'VALIDATION_ERROR'],
    ['limit as text', 'GET', `${DEVICES}?limit=ten`, undefined, 400, 'VALIDATION_ERROR'],
    ['an empty installation', 'GET', `${DEVICES}?limit=5&installationId=`, undefined, 400, 'VALIDATION_ERROR'],
    ['an unknown parameter', 'GET', `${DEVICES}?limit=5&page=2`, undefined, 400, 'VALIDATION_ERROR'],
    ['a channel of another platform', 'PUT', `${DEVICES}/${INSTALLATION}`, windowsBody({ channel: 'fcm' }), 400,
      'VALIDATION_ERROR'],
    ['a token credential on windows', 'PUT', `${DEVICES}/${INSTALLATION}`,
      windowsBody({ credential: { token: 'abcdef0123456789' } }), 400, 'VALIDATION_ERROR'],
    ['an unknown platform', 'PUT', `${DEVICES}/${INSTALLATION}`, windowsBody({ platform: 'web' }), 400,
      'VALIDATION_ERROR'],
    ['preferences as a list', 'PUT', `${DEVICES}/${INSTALLATION}`, windowsBody({ preferences: [] }), 400,
      'VALIDATION_ERROR'],
    ['an unknown key', 'PUT', `${DEVICES}/${INSTALLATION}`, windowsBody({ extra: 1 }), 400, 'VALIDATION_ERROR'],
    ['no such record', 'DELETE', `${DEVICES}/${'0'.repeat(24)}`, undefined, 404, 'NOTIFICATION_DEVICE_NOT_FOUND'],
  ];
  for (const [name, method, path, body, status, code] of cases) {
    const answer = await ana(method, path, body);
    assert.equal(answer.status, status, name);
    assert.equal(answer.body.error.code, code, name);
  }
  assert.equal((await ana('GET', `${DEVICES}?limit=5`)).status, 200);
});
