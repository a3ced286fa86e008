'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a2a2a2a2a2a2a2a2a2a2a2a2';
const RUI = 'b2b2b2b2b2b2b2b2b2b2b2b2';
const EVA = 'c2c2c2c2c2c2c2c2c2c2c2c2';
const LIA = 'd2d2d2d2d2d2d2d2d2d2d2d2';
const ZE = 'e2e2e2e2e2e2e2e2e2e2e2e2';
const TOKEN = /^[a-f0-9]{24}\.[A-Za-z0-9_-]{32}$/;

// Ana with four other people: Rui's number is proven, Eva's only declared, Lia and Zé have none.
async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', displayName: 'Ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', displayName: 'Rui Costa', accessToken: 'token-rui', phone: '+5511987654321', phoneVerified: true },
        { id: EVA, username: 'eva', displayName: 'Eva', accessToken: 'token-eva', phone: '+351912345678' },
        { id: LIA, username: 'lia', displayName: 'Lia', accessToken: 'token-lia' },
        { id: ZE, username: 'ze', displayName: 'Zé', accessToken: 'token-ze' },
      ],
    },
  });
  const as = (token) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${token}` },
  });
  const control = (json) => api.request('POST', '/__dev/contacts', { json });
  return { api, control, ana: as('token-ana'), rui: as('token-rui'), eva: as('token-eva') };
}

const error = (answer) => [answer.status, answer.body?.error?.code];

test('adding by phone: the name is checked first, and the add names the confirmed person', async (t) => {
  const { api, ana } = await setUp(t);

  const rui = await ana('POST', '/api/v1/contacts/resolve', { phone: '+5511987654321' });
  assert.deepEqual([rui.status, rui.body], [200, {
    contact: { id: RUI, name: 'Rui Costa', avatarUrl: null, phone: '+5511987654321', phoneStatus: 'verified' },
  }]);
  const eva = await ana('POST', '/api/v1/contacts/resolve', { phone: '+351912345678' });
  assert.deepEqual([eva.body.contact.id, eva.body.contact.phoneStatus], [EVA, 'declared']);
  assert.deepEqual((await ana('POST', '/api/v1/contacts/resolve', { phone: '+5511900000000' })).body, { contact: null });
  assert.deepEqual(error(await ana('POST', '/api/v1/profile/phone/verification/start',
    { phone: '+5511987654321', consent: true, channel: 'whatsapp' })), [409, 'PHONE_ALREADY_VERIFIED'],
  'a number seeded as proven belongs to its owner');

  const added = await ana('POST', '/api/v1/contacts/add', { phone: '+5511987654321', confirmUserId: RUI });
  assert.deepEqual([added.status, added.body.contact.id, added.body.contact.name], [201, RUI, 'Rui Costa']);
  assert.equal((await ana('POST', '/api/v1/contacts/add', { phone: '+5511987654321', confirmUserId: RUI })).status, 200,
    'adding again keeps the one contact');
  assert.deepEqual((await ana('POST', '/api/v1/contacts/add', { phone: '+5511900000000', confirmUserId: RUI })).body,
    { contact: null });

  // The number moves to Lia between the lookup and the add: the add must not save her.
  await api.request('POST', '/__dev/phone/status', { json: { userId: EVA, phone: '+5521912345678' } });
  assert.equal((await ana('POST', '/api/v1/contacts/resolve', { phone: '+5521912345678' })).body.contact.id, EVA);
  await api.request('POST', '/__dev/phone/status', { json: { userId: EVA, phone: '+351912345678' } });
  await api.request('POST', '/__dev/phone/status', { json: { userId: LIA, phone: '+5521912345678' } });
  assert.deepEqual(error(await ana('POST', '/api/v1/contacts/add', { phone: '+5521912345678', confirmUserId: EVA })),
    [409, 'CONTACT_CHANGED']);
  assert.deepEqual((await ana('GET', '/api/v1/contacts')).body.items.map((c) => c.id), [RUI]);
});

test('lookups take exactly the keys the client sends', async (t) => {
  const { ana } = await setUp(t);
  const token = `${'a'.repeat(24)}.${'b'.repeat(32)}`;
  const cases = [
    ['resolve', { phone: '+5511987654321', token }],
    ['resolve', {}],
    ['resolve', { phone: '+0511987654321' }],
    ['resolve', { phone: '5511987654321' }],
    ['resolve', { phone: '+123456' }],
    ['resolve', { token: `${'A'.repeat(24)}.${'b'.repeat(32)}` }],
    ['resolve', { token: `${'a'.repeat(24)}.${'b'.repeat(31)}` }],
    ['resolve', { phone: '+5511987654321', confirmUserId: RUI }],
    ['add', { phone: '+5511987654321' }],
    ['add', { token, confirmUserId: RUI }],
    ['open-chat', { phone: '+5511987654321' }],
  ];
  for (const [route, body] of cases) {
    assert.deepEqual(error(await ana('POST', `/api/v1/contacts/${route}`, body)), [422, 'VALIDATION_ERROR'],
      `${route} ${JSON.stringify(body)}`);
  }
  assert.deepEqual((await ana('POST', '/api/v1/contacts/resolve', { phone: '+1234567' })).body, { contact: null },
    'seven digits are a number');
  assert.deepEqual((await ana('POST', '/api/v1/contacts/add', { token })).body, { contact: null },
    'an unknown token names nobody');
});

test('a contact link: fresh for every share, opens the direct chat and adds its owner', async (t) => {
  const { api, control, ana, rui } = await setUp(t);

  const first = await rui('POST', '/api/v1/contacts/share-link', {});
  const second = await rui('POST', '/api/v1/contacts/share-link', {});
  const pattern = new RegExp(`^https://127\\.0\\.0\\.1:${api.port}/c/([^/]+)$`);
  const [, token] = pattern.exec(first.body.url) ?? [];
  assert.match(token ?? '', TOKEN, first.body.url);
  assert.notEqual(second.body.url, first.body.url);
  assert.deepEqual(error(await rui('POST', '/api/v1/contacts/share-link', { extra: 1 })), [422, 'VALIDATION_ERROR']);

  const opened = await ana('POST', '/api/v1/contacts/open-chat', { token });
  assert.equal(opened.status, 200);
  assert.deepEqual(Object.keys(opened.body), ['conversation', 'contact', 'saved']);
  assert.deepEqual([opened.body.contact.id, opened.body.contact.name, opened.body.saved], [RUI, 'Rui Costa', false]);
  const { conversation } = opened.body;
  assert.equal(conversation.type, 'direct');
  assert.deepEqual(conversation.members.map((m) => m.id), [ANA, RUI]);
  const direct = await ana('POST', '/api/v1/conversations/direct', { recipientId: RUI });
  assert.deepEqual([direct.status, direct.body.id], [200, conversation.id], 'the same conversation the chat routes know');
  assert.equal((await ana('POST', '/api/v1/contacts/open-chat', { token })).body.conversation.id, conversation.id);

  assert.equal((await ana('POST', '/api/v1/contacts/resolve', { token })).body.contact.id, RUI);
  assert.deepEqual((await rui('POST', '/api/v1/contacts/resolve', { token })).body, { contact: null }, 'not oneself');
  const added = await ana('POST', '/api/v1/contacts/add', { token });
  assert.deepEqual([added.status, added.body.contact.id], [201, RUI]);
  assert.equal((await ana('POST', '/api/v1/contacts/open-chat', { token })).body.saved, true);

  const seeded = await control({ links: [{ userId: EVA }] });
  const evaToken = seeded.body.links[0].token;
  assert.deepEqual([seeded.status, seeded.body.links[0].userId, TOKEN.test(evaToken)], [200, EVA, true]);
  assert.equal((await ana('POST', '/api/v1/contacts/open-chat', { token: evaToken })).body.contact.id, EVA);

  await control({ links: [{ token, revoked: true }] });
  assert.deepEqual(error(await ana('POST', '/api/v1/contacts/open-chat', { token })), [403, 'CONTACT_LINK_REVOKED']);
  assert.deepEqual((await ana('POST', '/api/v1/contacts/resolve', { token })).body, { contact: null });
  const unknown = `${'0'.repeat(24)}.${'x'.repeat(32)}`;
  assert.deepEqual(error(await ana('POST', '/api/v1/contacts/open-chat', { token: unknown })), [404, 'CONTACT_LINK_NOT_FOUND']);

  await control({ shareLink: { form: 'scheme' } });
  assert.match((await rui('POST', '/api/v1/contacts/share-link', {})).body.url, /^trivalo:\/\/contact\/[a-f0-9]{24}\.[A-Za-z0-9_-]{32}$/);
  await control({ shareLink: { origin: 'https://elsewhere.example:444' } });
  assert.match((await rui('POST', '/api/v1/contacts/share-link', {})).body.url, /^https:\/\/elsewhere\.example:444\/c\//);
  await control({ shareLink: null });
  assert.match((await rui('POST', '/api/v1/contacts/share-link', {})).body.url, pattern);
});

test('the directory pages by cursor, with public names and card details only when asked', async (t) => {
  const { control, ana } = await setUp(t);
  await control({
    pageSize: 2,
    directories: [{ userId: ANA, contacts: [RUI, EVA, { userId: LIA, givenName: 'Amiga', familyName: 'Lia' }, ZE] }],
  });

  const pages = [];
  let cursor = null;
  do {
    const answer = await ana('GET', `/api/v1/contacts${cursor ? `?after=${encodeURIComponent(cursor)}` : ''}`);
    assert.equal(answer.status, 200);
    pages.push(answer.body.items.map((c) => c.name));
    cursor = answer.body.nextCursor;
  } while (cursor !== null && pages.length < 10);
  assert.deepEqual(pages, [['Amiga Lia', 'Eva'], ['Rui Costa', 'Zé']], 'by the name the user sees');

  const plain = (await ana('GET', '/api/v1/contacts')).body.items;
  assert.deepEqual(plain[1], { id: EVA, name: 'Eva', avatarUrl: null, phone: null, phoneStatus: 'declared' });
  const shareable = async (after) => (await ana('GET',
    `/api/v1/contacts?includePublicName=1&includeCardDetails=1${after ? `&after=${after}` : ''}`)).body.items
    .map((c) => [c.name, c.publicName, c.phone]);
  assert.deepEqual([...await shareable(), ...await shareable(EVA)], [
    ['Amiga Lia', 'Lia', null], ['Eva', 'Eva', null], ['Rui Costa', 'Rui Costa', '+5511987654321'], ['Zé', 'Zé', null],
  ], 'a card carries only a proven number');
  assert.deepEqual(error(await ana('GET', `/api/v1/contacts?after=${'f'.repeat(24)}`)), [422, 'INVALID_CURSOR']);
});

test('a route made to fail or to repeat its cursor', async (t) => {
  const { api, control, ana, rui } = await setUp(t);
  await control({ pageSize: 1, directories: [{ userId: ANA, contacts: [RUI, EVA, LIA] }] });
  const first = (await ana('GET', '/api/v1/contacts')).body;

  await control({ repeatCursor: { userId: ANA } });
  const repeated = await ana('GET', `/api/v1/contacts?after=${first.nextCursor}`);
  assert.equal(repeated.body.nextCursor, first.nextCursor, 'the page names the cursor it was asked with');
  const next = await ana('GET', `/api/v1/contacts?after=${first.nextCursor}`);
  assert.notEqual(next.body.nextCursor, first.nextCursor, 'once');

  await control({ failures: [{ userId: ANA, route: 'list', status: 500, times: 2 }, { userId: ANA, route: 'add', status: 503, code: 'BUSY' }] });
  assert.deepEqual(error(await rui('GET', '/api/v1/contacts')), [200, undefined], 'only the named user');
  assert.deepEqual(error(await ana('GET', '/api/v1/contacts')), [500, 'CONTACTS_FAILURE']);
  assert.deepEqual(error(await ana('GET', `/api/v1/contacts?after=${first.nextCursor}`)), [500, 'CONTACTS_FAILURE']);
  assert.equal((await ana('GET', '/api/v1/contacts')).status, 200);
  assert.deepEqual(error(await ana('POST', '/api/v1/contacts/add', { phone: '+5511987654321', confirmUserId: RUI })),
    [503, 'BUSY']);

  const refused = [
    { failures: [{ userId: ANA, route: 'nope', status: 500 }] },
    { failures: [{ userId: ANA, route: 'list', status: 200 }] },
    { directories: [{ userId: ANA, contacts: [ANA] }] },
    { directories: [{ userId: ANA, contacts: [{ userId: RUI, phone: '+5511987654321' }] }] },
    { directories: [{ userId: ANA, contacts: [ZE] }], pageSize: 0 },
    { links: [{ userId: ANA, token: 'short' }] },
    { shareLink: { form: 'mail' } },
    { unknown: true },
  ];
  for (const body of refused) assert.equal((await control(body)).status, 400, JSON.stringify(body));
  assert.deepEqual((await ana('GET', '/api/v1/contacts')).body.items.map((c) => c.id), [EVA], 'the page size stays');
  assert.equal(api.server.store.collection('contact_entries').size, 3, 'no contact was added');
});

test('personal details: read as all five keys and the known phone, written whole, deleted with the contact', async (t) => {
  const { control, ana } = await setUp(t);
  await control({ directories: [{ userId: ANA, contacts: [RUI] }] });
  const path = `/api/v1/contacts/${RUI}/details`;

  assert.deepEqual((await ana('GET', path)).body, {
    givenName: null, familyName: null, alias: null, birthday: null, privatePhone: null, phone: '+5511987654321',
  });
  const details = { givenName: 'Rui', familyName: 'C.', alias: null, birthday: '1990-02-30', privatePhone: '+351912000111' };
  const saved = await ana('PUT', path, details);
  assert.deepEqual([saved.status, saved.body], [200, { ...details, phone: '+5511987654321' }],
    'a birthday is kept as written');
  assert.equal((await ana('GET', '/api/v1/contacts')).body.items[0].name, 'Rui C.');

  const refused = [
    { givenName: 'Rui', familyName: null, birthday: null, privatePhone: null },
    { ...details, phone: '+5511987654321' },
    { ...details, privatePhone: '11987654321' },
    { ...details, alias: 3 },
  ];
  for (const body of refused) {
    assert.deepEqual(error(await ana('PUT', path, body)), [422, 'VALIDATION_ERROR'], JSON.stringify(body));
  }
  assert.deepEqual((await ana('GET', path)).body.givenName, 'Rui', 'a refused write changes nothing');

  assert.equal((await ana('DELETE', path)).status, 204);
  assert.deepEqual(error(await ana('GET', path)), [404, 'CONTACT_NOT_FOUND']);
  assert.deepEqual(error(await ana('PUT', path, details)), [404, 'CONTACT_NOT_FOUND']);
  assert.deepEqual(error(await ana('DELETE', path)), [404, 'CONTACT_NOT_FOUND']);
  assert.deepEqual((await ana('GET', '/api/v1/contacts')).body.items, []);
  assert.deepEqual(error(await ana('GET', `/api/v1/contacts/${encodeURIComponent('a/b')}/details`)), [404, 'CONTACT_NOT_FOUND']);
});

test('a shared card and a conversation\'s peer: read, then saved', async (t) => {
  const { api, ana, rui, eva } = await setUp(t);
  const conversationId = (await rui('POST', '/api/v1/conversations/direct', { recipientId: ANA })).body.id;
  const send = async (fields) => (await rui('POST', '/api/v1/messages', {
    conversationId, clientId: `m-${Math.random()}`, content: 'oi', ...fields,
  })).body.id;
  const cardId = await send({ content: '', contactCard: { userId: EVA } });
  const cardPath = `/api/v1/contacts/cards/${cardId}`;

  const read = await ana('GET', cardPath);
  assert.deepEqual([read.status, read.body], [200, {
    contact: { id: EVA, name: 'Eva', avatarUrl: null, phone: null }, saved: false,
  }], 'a number that is only declared stays off the card');
  const saved = await ana('PUT', cardPath);
  assert.deepEqual([saved.status, saved.body.saved], [200, true]);
  assert.equal((await ana('GET', cardPath)).body.saved, true);
  assert.deepEqual((await ana('GET', '/api/v1/contacts')).body.items.map((c) => c.id), [EVA]);

  assert.deepEqual(error(await eva('GET', cardPath)), [404, 'MESSAGE_NOT_FOUND'], 'only members read it');
  assert.deepEqual(error(await ana('GET', `/api/v1/contacts/cards/${await send({})}`)), [404, 'CONTACT_CARD_NOT_FOUND']);
  await rui('PATCH', `/api/v1/messages/${cardId}/delete`);
  assert.deepEqual(error(await ana('GET', cardPath)), [410, 'CONTACT_CARD_UNAVAILABLE']);

  const peerPath = `/api/v1/contacts/conversations/${conversationId}`;
  assert.deepEqual((await ana('GET', peerPath)).body, { saved: false });
  assert.deepEqual((await ana('PUT', peerPath)).body, { saved: true });
  assert.deepEqual((await ana('GET', peerPath)).body, { saved: true });
  assert.deepEqual((await rui('GET', peerPath)).body, { saved: false }, 'each side has a directory of its own');

  const group = (await ana('POST', '/api/v1/conversations/groups', { name: 'G', memberUserIds: [RUI] })).body.id;
  const self = (await ana('POST', '/api/v1/conversations/direct', { recipientId: ANA })).body.id;
  for (const id of [group, self, 'f'.repeat(24)]) {
    assert.deepEqual(error(await ana('GET', `/api/v1/contacts/conversations/${id}`)), [404, 'CONVERSATION_NOT_FOUND'], id);
  }
  assert.deepEqual(error(await eva('PUT', peerPath)), [404, 'CONVERSATION_NOT_FOUND']);
  assert.equal(api.server.store.collection('contact_entries').size, 2);
});

test('frequent contacts: the peers written to most, then most recently', async (t) => {
  const { api, ana } = await setUp(t);
  const at = (second) => new Date(Date.UTC(2026, 0, 1, 12, 0, second)).toISOString();
  const chat = (id, peer) => ({ id, type: 'direct', memberIds: [ANA, peer] });
  const message = (n, conversationId, second) => ({
    id: String(n).padStart(24, '0'), conversationId, senderId: ANA, content: `${n}`, createdAt: at(second),
  });
  await api.request('POST', '/__dev/seed', {
    json: {
      collections: {
        chat_conversations: [chat('1'.repeat(24), EVA), chat('2'.repeat(24), RUI), chat('3'.repeat(24), LIA),
          chat('4'.repeat(24), ZE)],
        chat_messages: [message(1, '1'.repeat(24), 5), message(2, '2'.repeat(24), 1), message(3, '2'.repeat(24), 2),
          message(4, '3'.repeat(24), 3)],
      },
    },
  });
  const answer = await ana('GET', '/api/v1/contacts/frequent');
  assert.deepEqual(answer.body.items.map((c) => c.id), [RUI, EVA, LIA], 'Zé, never written to, is left out');
  assert.deepEqual(Object.keys(answer.body.items[0]), ['id', 'name', 'avatarUrl', 'phone', 'phoneStatus']);
});
