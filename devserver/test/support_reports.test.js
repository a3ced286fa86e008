'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a3a3a3a3a3a3a3a3a3a3a3a3';
const RUI = 'b3b3b3b3b3b3b3b3b3b3b3b3';
const EVA = 'e3e3e3e3e3e3e3e3e3e3e3e3';
const GROUP = 'c3c3c3c3c3c3c3c3c3c3c3c3';
const DIRECT = 'f3f3f3f3f3f3f3f3f3f3f3f3';
const REPORTS = '/api/v1/support/tickets/reports';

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
          { id: DIRECT, type: 'direct', memberIds: [ANA, RUI] },
        ],
      },
    },
  });
  assert.equal(seeded.status, 201);
  const as = (token) => (json) => api.request('POST', REPORTS, { json, headers: { authorization: `Bearer ${token}` } });
  return { api, ana: as('token-ana'), rui: as('token-rui'), eva: as('token-eva') };
}

const report = (overrides = {}) => ({
  conversationId: GROUP, targetType: 'group', requestId: 'req-1', reason: 'spam', ...overrides,
});

test('reports: a member files one ticket per request id, with or without details', async (t) => {
  const { ana, rui } = await setUp(t);
  const first = await ana(report({ details: 'Mensagens em massa' }));
  assert.equal(first.status, 201);
  assert.match(first.body.ticketId, /^[0-9a-f]{24}$/);
  const again = await ana(report({ details: 'Mensagens em massa' }));
  assert.equal(again.status, 201);
  assert.equal(again.body.ticketId, first.body.ticketId, 'a retry answers the ticket it made');
  const other = await ana(report({ requestId: 'req-2', reason: 'other' }));
  assert.notEqual(other.body.ticketId, first.body.ticketId);
  const contact = await rui(report({ conversationId: DIRECT, targetType: 'contact', reason: 'harassment' }));
  assert.equal(contact.status, 201);
  const sameIdOtherUser = await rui(report());
  assert.notEqual(sameIdOtherUser.body.ticketId, first.body.ticketId, 'request ids are per user');
});

test('reports: refused bodies and conversations the user is not in', async (t) => {
  const { ana, eva } = await setUp(t);
  const cases = [
    [{ conversationId: '' }, 400],
    [{ targetType: 'channel' }, 400],
    [{ targetType: 'contact' }, 400],
    [{ requestId: '' }, 400],
    [{ reason: 'boring' }, 400],
    [{ details: 'x'.repeat(1001) }, 400],
    [{ details: 7 }, 400],
    [{ extra: true }, 400],
    [{ details: 'x'.repeat(1000) }, 201],
    [{ conversationId: 'nope' }, 404],
  ];
  for (const [overrides, status] of cases) {
    const answer = await ana(report({ requestId: `r-${JSON.stringify(overrides).length}-${status}`, ...overrides }));
    assert.equal(answer.status, status, JSON.stringify(overrides).slice(0, 60));
  }
  assert.equal((await eva(report())).status, 404, 'an outsider learns nothing of the group');
});
