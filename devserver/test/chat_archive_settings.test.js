'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a2a2a2a2a2a2a2a2a2a2a2a2';
const RUI = 'b2b2b2b2b2b2b2b2b2b2b2b2';
const EVA = 'e2e2e2e2e2e2e2e2e2e2e2e2';
const GROUP = 'c2c2c2c2c2c2c2c2c2c2c2c2';
const OTHER_GROUP = 'd2d2d2d2d2d2d2d2d2d2d2d2';
// A seeded group may carry any id; the client puts it into the path percent-encoded.
const ODD_GROUP = 'grupo/ü 1?x';
const DIRECT = 'f2f2f2f2f2f2f2f2f2f2f2f2';

const SETTINGS = '/api/v1/chat-archive-settings';
const groupPath = (id, suffix = '') => `${SETTINGS}/group/${encodeURIComponent(id)}${suffix}`;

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
      collections: {
        chat_conversations: [
          { id: GROUP, type: 'group', title: 'Amigos', memberIds: [ANA, RUI], createdByUserId: ANA },
          { id: OTHER_GROUP, type: 'group', title: 'Outros', memberIds: [RUI, EVA], createdByUserId: RUI },
          { id: ODD_GROUP, type: 'group', title: 'Estranho', memberIds: [ANA, EVA], createdByUserId: EVA },
          { id: DIRECT, type: 'direct', memberIds: [ANA, RUI] },
        ],
      },
    },
  });
  assert.equal(seeded.status, 201);
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}` },
  });
  return { api, ana: as('token-ana'), rui: as('token-rui'), eva: as('token-eva') };
}

test('archive settings: read, keep-archived, group archive and pin, each user on their own', async (t) => {
  const { ana, rui } = await setUp(t);
  assert.deepEqual((await ana('GET', SETTINGS)).body, { keepArchived: false, archivedGroups: [], pinnedGroups: [] });

  const kept = await ana('PUT', SETTINGS, { keepArchived: true });
  assert.equal(kept.status, 200);
  assert.equal(kept.body.keepArchived, true);
  assert.equal((await ana('PUT', groupPath(GROUP), { archived: true })).status, 200);
  assert.equal((await ana('PUT', groupPath(GROUP, '/pin'), { pinned: true })).status, 200);
  const odd = await ana('PUT', groupPath(ODD_GROUP), { archived: true });
  assert.equal(odd.status, 200, 'an encoded id names its group');
  assert.deepEqual(odd.body, { keepArchived: true, archivedGroups: [GROUP, ODD_GROUP], pinnedGroups: [GROUP] },
    'a group may be archived and pinned at once');
  assert.equal((await ana('PUT', groupPath(GROUP), { archived: true })).status, 200);
  assert.deepEqual((await ana('GET', SETTINGS)).body.archivedGroups, [GROUP, ODD_GROUP], 'archiving twice lists once');

  assert.deepEqual((await rui('GET', SETTINGS)).body, { keepArchived: false, archivedGroups: [], pinnedGroups: [] });

  await ana('PUT', groupPath(GROUP), { archived: false });
  await ana('PUT', groupPath(GROUP, '/pin'), { pinned: false });
  assert.deepEqual((await ana('GET', SETTINGS)).body, { keepArchived: true, archivedGroups: [ODD_GROUP], pinnedGroups: [] });
});

test('archive settings: only members change a group; unknown groups and bad bodies are refused', async (t) => {
  const { api, ana } = await setUp(t);
  const refusals = [
    ['a group of others', 'PUT', groupPath(OTHER_GROUP), { archived: true }, 403, 'GROUP_FORBIDDEN'],
    ['a group of others, pin', 'PUT', groupPath(OTHER_GROUP, '/pin'), { pinned: true }, 403, 'GROUP_FORBIDDEN'],
    ['a direct conversation', 'PUT', groupPath(DIRECT), { archived: true }, 404, 'GROUP_NOT_FOUND'],
    ['no such group', 'PUT', groupPath('0'.repeat(24), '/pin'), { pinned: true }, 404, 'GROUP_NOT_FOUND'],
    ['keepArchived as text', 'PUT', SETTINGS, { keepArchived: 'true' }, 400, 'VALIDATION_ERROR'],
    ['keepArchived missing', 'PUT', SETTINGS, {}, 400, 'VALIDATION_ERROR'],
    ['a list body', 'PUT', SETTINGS, [true], 400, 'VALIDATION_ERROR'],
    ['archived as a number', 'PUT', groupPath(GROUP), { archived: 1 }, 400, 'VALIDATION_ERROR'],
    ['the pin key to the archive route', 'PUT', groupPath(GROUP), { pinned: true }, 400, 'VALIDATION_ERROR'],
    ['an extra key', 'PUT', groupPath(GROUP, '/pin'), { pinned: true, archived: true }, 400, 'VALIDATION_ERROR'],
    ['pinned null', 'PUT', groupPath(GROUP, '/pin'), { pinned: null }, 400, 'VALIDATION_ERROR'],
  ];
  for (const [what, method, path, json, status, code] of refusals) {
    const answer = await ana(method, path, json);
    assert.equal(answer.status, status, what);
    assert.equal(answer.body.error.code, code, what);
  }
  const noBody = await api.request('PUT', groupPath(GROUP), { headers: { authorization: 'Bearer token-ana' } });
  assert.equal(noBody.status, 400);
  assert.equal((await api.request('GET', SETTINGS)).status, 401);
  assert.deepEqual((await ana('GET', SETTINGS)).body, { keepArchived: false, archivedGroups: [], pinnedGroups: [] },
    'nothing refused was stored');
});

test('archive settings: a message from someone else brings an archived group back unless kept archived', async (t) => {
  const { ana, rui, eva } = await setUp(t);
  await ana('PUT', groupPath(GROUP), { archived: true });
  await ana('PUT', groupPath(ODD_GROUP), { archived: true });
  await ana('PUT', groupPath(GROUP, '/pin'), { pinned: true });
  const send = (as, conversationId, clientId) => as('POST', '/api/v1/messages', { conversationId, clientId, content: 'oi' });

  assert.equal((await send(ana, GROUP, 'own')).status, 201);
  assert.deepEqual((await ana('GET', SETTINGS)).body.archivedGroups, [GROUP, ODD_GROUP], 'the own message changes nothing');
  assert.equal((await send(rui, GROUP, 'rui-1')).status, 201);
  assert.deepEqual((await ana('GET', SETTINGS)).body, { keepArchived: false, archivedGroups: [ODD_GROUP], pinnedGroups: [GROUP] });

  await ana('PUT', SETTINGS, { keepArchived: true });
  await send(eva, ODD_GROUP, 'eva-1');
  assert.deepEqual((await ana('GET', SETTINGS)).body.archivedGroups, [ODD_GROUP]);
});

test('archive settings: a group the user left drops out of what they read', async (t) => {
  const { ana, eva } = await setUp(t);
  await ana('PUT', groupPath(ODD_GROUP), { archived: true });
  await ana('PUT', groupPath(ODD_GROUP, '/pin'), { pinned: true });
  const left = await ana('DELETE', `/api/v1/conversations/${encodeURIComponent(ODD_GROUP)}/group/members/${ANA}`);
  assert.equal(left.status, 204);
  assert.deepEqual((await ana('GET', SETTINGS)).body, { keepArchived: false, archivedGroups: [], pinnedGroups: [] });
  assert.equal((await ana('PUT', groupPath(ODD_GROUP), { archived: false })).status, 403);
  assert.equal((await eva('PUT', groupPath(ODD_GROUP), { archived: true })).status, 200);
});
