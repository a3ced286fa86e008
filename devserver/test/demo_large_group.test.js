'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');
const { DEMO_ACCOUNT, SECOND_USER, LARGE_GROUP } = require('../src/demo');

// The demo home's big group, read as its owner and as a member: 100 members in four pages of 30
// (owner first, every member once), in the list with its last message, and seeded only once.
test('the demo home holds a group of 100 members that pages by 30', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/demo');
  assert.equal(seeded.status, 201);
  assert.equal(seeded.body.largeGroupId, LARGE_GROUP);
  const as = (userId) => {
    const { accessToken } = api.server.store.createSession(userId);
    return (method, path) => api.request(method, path, { headers: { authorization: `Bearer ${accessToken}` } });
  };
  const demo = as(DEMO_ACCOUNT);
  const rui = as(SECOND_USER);

  const path = `/api/v1/conversations/${LARGE_GROUP}/group`;
  const details = (await demo('GET', path)).body;
  assert.deepEqual([details.memberCount, details.currentUserRole], [100, 'owner']);
  assert.equal((await rui('GET', path)).body.currentUserRole, 'member');

  const pages = [];
  let after = null;
  do {
    const page = (await rui('GET', `${path}/members?limit=30${after ? `&after=${after}` : ''}`)).body;
    pages.push(page.members);
    after = page.hasMore ? page.nextCursor : null;
  } while (after !== null && pages.length < 10);
  assert.deepEqual(pages.map((page) => page.length), [30, 30, 30, 10]);
  const ids = pages.flat().map((member) => member.userId);
  assert.equal(new Set(ids).size, 100);
  assert.deepEqual(pages[0].slice(0, 2).map((m) => [m.userId, m.role]), [[DEMO_ACCOUNT, 'owner'], [SECOND_USER, 'member']]);
  assert.ok(pages.flat().some((member) => member.displayName === 'Membro 1'));

  const listed = (await demo('GET', '/api/v1/conversations?scope=active')).body.items.find((c) => c.id === LARGE_GROUP);
  assert.ok(listed, 'in the demo account\'s list');
  assert.equal(listed.lastMessage?.content, 'Alguém viu um gato cinza na rua de cima?');

  const users = (await api.request('GET', '/__dev/state')).body.users.length;
  assert.equal((await api.request('POST', '/__dev/demo')).status, 200);
  assert.equal((await api.request('GET', '/__dev/state')).body.users.length, users, 'seeding again makes nobody new');
});
