'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';
const EVA = 'e0e0e0e0e0e0e0e0e0e0e0e0';
const LIA = 'f0f0f0f0f0f0f0f0f0f0f0f0';

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const users = [[ANA, 'ana', 'Ana'], [RUI, 'rui', 'Rui'], [EVA, 'eva', 'Eva'], [LIA, 'lia', 'Lia']];
  await api.request('POST', '/__dev/seed', {
    json: { users: users.map(([id, username, displayName]) => ({ id, username, displayName, accessToken: `token-${username}` })) },
  });
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}` },
  });
  return { api, ana: as('token-ana'), rui: as('token-rui'), eva: as('token-eva'), lia: as('token-lia') };
}

// Collects every group event a socket receives.
function recorder(socket) {
  const events = [];
  socket.onAny((event, payload) => {
    if (event.startsWith('group:')) events.push({ event, payload });
  });
  return events;
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 50));

async function until(condition) {
  for (let turn = 0; turn < 200 && !condition(); turn += 1) await settled();
  assert.ok(condition(), 'the expected events never arrived');
}

test('a group from creation to deletion', async (t) => {
  const { api, ana, rui, eva, lia } = await setUp(t);
  const ruiEvents = recorder(await api.connect({ token: 'token-rui' }));

  const created = await ana('POST', '/api/v1/conversations/groups', {
    name: '  Equipa ', description: 'Planos', memberUserIds: [RUI, RUI, ANA],
  });
  assert.equal(created.status, 201);
  const group = created.body;
  const path = `/api/v1/conversations/${group.id}/group`;
  assert.deepEqual([group.type, group.name, group.memberCount, group.currentUserRole, group.createdByUserId],
    ['group', 'Equipa', 2, 'owner', ANA]);
  assert.equal((await rui('GET', path)).body.currentUserRole, 'member');
  assert.equal((await eva('GET', path)).status, 403);
  assert.equal((await ana('GET', '/api/v1/conversations')).body.items[0].type, 'group');

  await t.test('permissions follow the roles', async () => {
    const cases = [
      [rui, 'PATCH', path, { name: 'X' }, 403, 'GROUP_ADMIN_REQUIRED'],
      [rui, 'POST', `${path}/members`, { userIds: [EVA] }, 403, 'GROUP_ADMIN_REQUIRED'],
      [rui, 'PATCH', `${path}/members/${ANA}/role`, { role: 'member' }, 403, 'GROUP_OWNER_REQUIRED'],
      [rui, 'POST', `${path}/transfer-ownership`, { newOwnerUserId: RUI }, 403, 'GROUP_OWNER_REQUIRED'],
      [rui, 'DELETE', `${path}/members/${ANA}`, undefined, 403, 'GROUP_ADMIN_REQUIRED'],
      [ana, 'DELETE', `${path}/members/${EVA}`, undefined, 404, 'GROUP_MEMBER_NOT_FOUND'],
      [ana, 'DELETE', `${path}/members/${ANA}`, undefined, 409, 'GROUP_OWNER_CANNOT_LEAVE'],
      [ana, 'PATCH', `${path}/members/${ANA}/role`, { role: 'admin' }, 409, 'GROUP_OWNER_ROLE_LOCKED'],
      [ana, 'PATCH', `${path}/members/${RUI}/role`, { role: 'owner' }, 422, 'VALIDATION_ERROR'],
      [ana, 'POST', `${path}/members`, { userIds: ['nobody'] }, 422, 'VALIDATION_ERROR'],
      [ana, 'PATCH', path, { name: '   ' }, 422, 'VALIDATION_ERROR'],
      [ana, 'DELETE', path, undefined, 409, 'GROUP_DELETE_REQUIRES_SOLE_MEMBER'],
      [rui, 'DELETE', path, undefined, 403, 'GROUP_OWNER_REQUIRED'],
      [ana, 'DELETE', '/api/v1/conversations/not-an-id/group', undefined, 400, 'INVALID_GROUP_ID'],
      [ana, 'GET', '/api/v1/conversations/c0c0c0c0c0c0c0c0c0c0c0c0/group', undefined, 404, 'GROUP_NOT_FOUND'],
    ];
    for (const [as, method, target, body, status, code] of cases) {
      const answer = await as(method, target, body);
      assert.deepEqual([answer.status, answer.body?.error?.code], [status, code], `${method} ${target}`);
    }
  });

  await t.test('members, roles and ownership change and are announced', async () => {
    const added = await ana('POST', `${path}/members`, { userIds: [EVA, LIA, RUI] });
    assert.deepEqual(added.body.members.map((m) => [m.userId, m.role]), [[EVA, 'member'], [LIA, 'member']]);
    const promoted = await ana('PATCH', `${path}/members/${RUI}/role`, { role: 'admin' });
    assert.equal(promoted.body.role, 'admin');
    // An admin removes plain members but not other admins.
    assert.equal((await rui('DELETE', `${path}/members/${LIA}`)).status, 204);
    assert.equal((await ana('PATCH', `${path}/members/${EVA}/role`, { role: 'admin' })).status, 200);
    assert.equal((await rui('DELETE', `${path}/members/${EVA}`)).body.error.code, 'GROUP_OWNER_REQUIRED');
    assert.equal((await eva('DELETE', `${path}/members/${EVA}`)).status, 204);
    const renamed = await rui('PATCH', path, { name: 'Nova', description: null });
    assert.deepEqual([renamed.body.name, renamed.body.description, renamed.body.memberCount], ['Nova', null, 2]);
    const handed = await ana('POST', `${path}/transfer-ownership`, { newOwnerUserId: RUI });
    assert.equal(handed.body.currentUserRole, 'admin');
    assert.equal((await rui('GET', path)).body.currentUserRole, 'owner');

    await until(() => ruiEvents.length >= 8);
    assert.deepEqual(ruiEvents.map((e) => e.event), [
      'group:created', 'group:members_added', 'group:member_role_updated', 'group:member_removed',
      'group:member_role_updated', 'group:member_removed', 'group:updated', 'group:ownership_transferred',
    ]);
    for (const { payload } of ruiEvents) {
      assert.equal(payload.conversationId, group.id);
      assert.match(payload.eventId, /^[0-9a-f]{24}$/);
      if (payload.data.group) assert.equal(payload.data.group.id, group.id);
    }
    const leave = ruiEvents[5].payload.data;
    assert.deepEqual([leave.removed, leave.voluntary, leave.removedUserId, leave.memberCount], [false, true, EVA, 2]);
    assert.equal(ruiEvents[2].payload.data.previousRole, 'member');
    assert.equal(ruiEvents[7].payload.data.group.currentUserRole, 'owner');
  });

  await t.test('the members page is ordered by role and pages by cursor', async () => {
    const first = await rui('GET', `${path}/members?limit=1`);
    assert.deepEqual([first.body.members[0].userId, first.body.hasMore, first.body.nextCursor], [RUI, true, RUI]);
    const second = await rui('GET', `${path}/members?limit=1&after=${RUI}`);
    assert.deepEqual([second.body.members[0].role, second.body.hasMore, second.body.nextCursor], ['admin', false, null]);
  });

  await t.test('only a group left with its owner alone can be deleted', async () => {
    const anaEvents = recorder(await api.connect({ token: 'token-ana' }));
    assert.equal((await ana('DELETE', `${path}/members/${ANA}`)).status, 204);
    await until(() => anaEvents.length >= 1);
    assert.deepEqual(anaEvents[0].payload.data, { removed: true, voluntary: true, memberCount: 1, removedUserId: ANA });
    assert.equal((await ana('GET', path)).status, 403);
    assert.equal((await rui('DELETE', path)).status, 204);
    assert.equal((await rui('GET', path)).status, 404);
    await until(() => ruiEvents.some((e) => e.event === 'group:deleted'));
  });
});

const member = (k) => `d7${String(k).padStart(22, '0')}`;

test('the control route seeds large groups with the same made-up members every time', async (t) => {
  const { api, ana, rui } = await setUp(t);
  const seeded = await api.request('POST', '/__dev/groups', {
    json: { ownerId: ANA, memberIds: [RUI, ANA], memberCount: 4, name: 'Turma' },
  });
  assert.equal(seeded.status, 201);
  assert.deepEqual(seeded.body.memberIds, [ANA, RUI, member(1), member(2)]);
  const path = `/api/v1/conversations/${seeded.body.groupId}/group`;
  const details = (await rui('GET', path)).body;
  assert.deepEqual([details.name, details.memberCount, details.currentUserRole, details.createdByUserId],
    ['Turma', 4, 'member', ANA]);
  const page = (await ana('GET', `${path}/members?limit=10`)).body.members;
  assert.deepEqual(page.map((m) => [m.userId, m.role]),
    [[ANA, 'owner'], [RUI, 'member'], [member(1), 'member'], [member(2), 'member']]);
  assert.equal(page[2].displayName, 'Membro 1');
  assert.equal((await ana('GET', '/api/v1/users?q=7002')).body[0].id, member(2));

  // A later group takes the members the first one made rather than new people.
  const users = (await api.request('GET', '/__dev/state')).body.users.length;
  const again = await api.request('POST', '/__dev/groups', { json: { ownerId: RUI, memberCount: 3 } });
  assert.deepEqual(again.body.memberIds, [RUI, member(1), member(2)]);
  assert.equal((await api.request('GET', '/__dev/state')).body.users.length, users);

  await t.test('a bad body is refused whole', async () => {
    const before = (await api.request('GET', '/__dev/state')).body.collections.chat_conversations.length;
    const bodies = [
      {},
      { ownerId: 'nobody' },
      { ownerId: LIA.replace('f', '9') },
      { ownerId: ANA, memberIds: [RUI, 'x'] },
      { ownerId: ANA, memberIds: [RUI], memberCount: 1 },
      { ownerId: ANA, memberCount: 257 },
      { ownerId: ANA, name: '  ' },
      { ownerId: ANA, failNext: { status: 200 } },
      { ownerId: ANA, repeatCursor: {} },
      { memberCount: 3 },
      { repeatCursor: { after: ANA } },
      { ownerId: ANA, colour: 'red' },
    ];
    for (const json of bodies) {
      assert.equal((await api.request('POST', '/__dev/groups', { json })).status, 400, JSON.stringify(json));
    }
    const state = (await api.request('GET', '/__dev/state')).body;
    assert.equal(state.collections.chat_conversations.length, before);
    assert.deepEqual(state.collections.group_dev_faults ?? [], []);
  });
});

test('armed group faults: a refused request and a members page that repeats its cursor', async (t) => {
  const { api, ana, rui } = await setUp(t);
  const arm = async (json) => {
    const answer = await api.request('POST', '/__dev/groups', { json });
    assert.ok(answer.status < 300, JSON.stringify(answer.body));
    return answer.body;
  };
  const { groupId } = await arm({
    ownerId: ANA, memberIds: [RUI], memberCount: 5, failNext: { status: 503, code: 'GROUP_BUSY' },
  });
  const other = (await arm({ ownerId: ANA, memberIds: [RUI] })).groupId;
  const path = (id) => `/api/v1/conversations/${id}/group`;
  const outcome = async (as, method, target, json) => {
    const answer = await as(method, target, json);
    return [answer.status, answer.body?.error?.code ?? null];
  };

  // The fault is the seeded group's, taken by its next request (whoever sends it), once.
  assert.deepEqual(await outcome(ana, 'GET', path(other)), [200, null]);
  assert.deepEqual(await outcome(rui, 'GET', `${path(groupId)}/members`), [503, 'GROUP_BUSY']);
  assert.deepEqual(await outcome(ana, 'GET', path(groupId)), [200, null]);

  // Armed for any group, a fault takes the next group request of all, creating one included.
  await arm({ failNext: { status: 500, times: 2 } });
  const cases = [
    [ana, 'POST', '/api/v1/conversations/groups', { name: 'Nova', memberUserIds: [RUI] }, [500, 'GROUP_REQUEST_FAILED']],
    [rui, 'PATCH', path(other), { name: 'X' }, [500, 'GROUP_REQUEST_FAILED']],
    [rui, 'PATCH', path(other), { name: 'X' }, [403, 'GROUP_ADMIN_REQUIRED']],
  ];
  for (const [as, method, target, json, expected] of cases) {
    assert.deepEqual(await outcome(as, method, target, json), expected, `${method} ${target}`);
  }

  const page = async (after) => {
    const query = after ? `?limit=2&after=${after}` : '?limit=2';
    return (await ana('GET', `${path(groupId)}/members${query}`)).body;
  };
  const first = await page();
  await arm({ repeatCursor: { groupId, after: first.nextCursor } });
  for (let turn = 0; turn < 2; turn += 1) {
    const repeated = await page(first.nextCursor);
    assert.deepEqual([repeated.members.map((m) => m.userId), repeated.nextCursor, repeated.hasMore],
      [[member(1), member(2)], first.nextCursor, true]);
  }
  const next = await page(member(2));
  assert.deepEqual([next.members.map((m) => m.userId), next.nextCursor, next.hasMore], [[member(3)], null, false]);

  await api.request('POST', '/__dev/reset');
  const quiet = await startServer();
  t.after(() => quiet.stop());
  assert.equal((await quiet.request('POST', '/__dev/groups', { json: { failNext: { status: 500 } } })).status, 404);
});
