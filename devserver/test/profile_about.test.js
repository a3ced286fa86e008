'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');
const { ABOUT_SEEDS } = require('../src/routes/profile_about');

const ANA = 'a3a3a3a3a3a3a3a3a3a3a3a3';
const RUI = 'b3b3b3b3b3b3b3b3b3b3b3b3';
const EVA = 'e3e3e3e3e3e3e3e3e3e3e3e3';
const DIRECT = 'f3f3f3f3f3f3f3f3f3f3f3f3';
const GROUP = 'c3c3c3c3c3c3c3c3c3c3c3c3';
const aboutPath = (id) => `/api/v1/profile/conversations/${encodeURIComponent(id)}/about`;

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', accessToken: 'token-rui', about: '  No trabalho  ' },
        { id: EVA, username: 'eva', accessToken: 'token-eva' },
      ],
      collections: {
        chat_conversations: [
          { id: DIRECT, type: 'direct', memberIds: [ANA, RUI] },
          { id: GROUP, type: 'group', title: 'Amigos', memberIds: [ANA, RUI, EVA], createdByUserId: ANA },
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

test('about: the peer of a direct conversation, to its members only', async (t) => {
  const { ana, rui, eva } = await setUp(t);
  assert.deepEqual((await ana('GET', aboutPath(DIRECT))).body, { about: '  No trabalho  ' }, 'sent as stored');
  assert.deepEqual((await rui('GET', aboutPath(DIRECT))).body, { about: '' }, 'a peer without a note');
  assert.equal((await eva('GET', aboutPath(DIRECT))).status, 404, 'not a member');
  assert.equal((await ana('GET', aboutPath('d3d3d3d3d3d3d3d3d3d3d3d3'))).status, 404, 'no such conversation');
  assert.deepEqual((await ana('GET', aboutPath(GROUP))).body, { about: '' }, 'a group has no one peer');
  const anonymous = await (await setUp(t)).api.request('GET', aboutPath(DIRECT));
  assert.equal(anonymous.status, 401);
});

test('about: an edit tells the editor\'s peers, and only a real change does', async (t) => {
  const { api, ana, rui } = await setUp(t);
  const anaSocket = await api.connect({ token: 'token-ana' });
  const evaSocket = await api.connect({ token: 'token-eva' });
  const heard = { ana: 0, eva: 0 };
  anaSocket.on('history:changed', (payload) => { assert.deepEqual(payload, { scope: 'history' }); heard.ana += 1; });
  evaSocket.on('history:changed', () => { heard.eva += 1; });

  const edited = await rui('PATCH', '/api/v1/profile/me', { displayName: 'Rui', about: 'De férias' });
  assert.equal(edited.status, 200);
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(heard.ana, 1, 'the direct peer hears it');
  assert.equal(heard.eva, 1, 'a fellow group member hears it');
  assert.deepEqual((await ana('GET', aboutPath(DIRECT))).body, { about: 'De férias' });

  await rui('PATCH', '/api/v1/profile/me', { displayName: 'Rui Teste', about: 'De férias' });
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(heard.ana, 1, 'a name change alone says nothing');
});

test('about: the demo home seeds notes for the people the demo account talks to', () => {
  const { Store } = require('../src/store');
  const { seedHome, SECOND_USER, HOME_PEOPLE } = require('../src/demo');
  const store = new Store();
  seedHome(store, { now: Date.parse('2026-01-01T12:00:00Z') });
  assert.equal(store.getUser(SECOND_USER).about, ABOUT_SEEDS[SECOND_USER]);
  for (const id of Object.keys(ABOUT_SEEDS)) {
    assert.ok(store.getUser(id), `${id} is a seeded person`);
    assert.equal(store.getUser(id).about, ABOUT_SEEDS[id]);
  }
  assert.ok(HOME_PEOPLE.some((person) => ABOUT_SEEDS[person.id]), 'some home people have notes');
});
