'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {
  startServer, HISTORY_CAPABILITIES: CAPABILITIES, HISTORY_PEOPLE, historyTime: at, historyMessageId: idOf,
  historyMessage: message,
} = require('../testing/harness');

const { ANA, RUI, EVA, DIRECT, GROUP, OTHERS } = HISTORY_PEOPLE;

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: ['ana', 'rui', 'eva'].map((name, i) => ({
        id: [ANA, RUI, EVA][i], username: name, displayName: name, accessToken: `token-${name}`,
      })),
      collections: {
        chat_conversations: [
          { id: DIRECT, type: 'direct', memberIds: [ANA, RUI], createdAt: at(0), updatedAt: at(3) },
          { id: GROUP, type: 'group', title: 'Equipa', memberIds: [ANA, RUI], roles: { [ANA]: 'owner' },
            createdByUserId: ANA, createdAt: at(0), updatedAt: at(0) },
          { id: OTHERS, type: 'direct', memberIds: [RUI, EVA], createdAt: at(0), updatedAt: at(0) },
        ],
        chat_messages: [
          message(1, DIRECT, ANA), message(2, DIRECT, RUI), message(3, DIRECT, ANA),
          message(4, GROUP, RUI), message(5, GROUP, ANA), message(6, OTHERS, EVA),
        ],
      },
    },
  });
  const as = (name) => (method, path) => api.request(method, path, {
    headers: { authorization: `Bearer token-${name}`, ...CAPABILITIES },
  });
  return { api, ana: as('ana'), rui: as('rui'), eva: as('eva') };
}

const feed = '/api/v1/history-sync/changes?limit=100&schemaVersion=3';
const projection = (id) => `/api/v1/history-sync/conversations/${id}?limit=100&schemaVersion=3`;
const settle = () => new Promise((resolve) => setTimeout(resolve, 150));

test('a message hidden for one member stays for the other', async (t) => {
  const { api, ana, rui, eva } = await setUp(t);
  const anaHints = [];
  (await api.connect({ token: 'token-ana' })).on('history:changed', (...args) => anaHints.push(args));
  const ruiHints = [];
  (await api.connect({ token: 'token-rui' })).on('history:changed', (...args) => ruiHints.push(args));
  const anaBefore = (await ana('GET', feed)).body.watermark;
  const ruiBefore = (await rui('GET', feed)).body.watermark;

  // The last message, so the conversation's last message moves back for Ana alone.
  const hidden = await ana('DELETE', `/api/v1/messages/${idOf(3)}/visibility`);
  assert.equal(hidden.status, 204);
  assert.equal(hidden.text ?? '', '');
  await settle();
  assert.deepEqual(anaHints, [[{ scope: 'history' }]]);
  assert.deepEqual(ruiHints, []);
  assert.notEqual((await ana('GET', feed)).body.watermark, anaBefore);
  assert.equal((await rui('GET', feed)).body.watermark, ruiBefore);

  const anaView = (await ana('GET', projection(DIRECT))).body;
  const tombstone = anaView.messages.find((m) => m.id === idOf(3));
  const mark = tombstone.hiddenForMeAt;
  assert.match(mark, /^\d{4}-\d\d-\d\dT/);
  // A private tombstone keeps nothing of the message: the app refuses one that does.
  assert.equal(tombstone.content, '');
  for (const list of ['deliveredTo', 'readBy', 'reactions', 'attachments']) assert.deepEqual(tombstone[list], []);
  assert.deepEqual(anaView.messages.filter((m) => m.hiddenForMeAt).map((m) => m.id), [idOf(3)]);
  assert.equal(anaView.conversation.lastMessage.id, idOf(2));
  const ruiView = (await rui('GET', projection(DIRECT))).body;
  assert.deepEqual(ruiView.messages.filter((m) => 'hiddenForMeAt' in m), []);
  assert.equal(ruiView.messages.find((m) => m.id === idOf(3)).content, 'm3');
  assert.equal(ruiView.conversation.lastMessage.id, idOf(3));

  const listed = async (who) => (await who('GET', `/api/v1/conversations/${DIRECT}/messages`)).body;
  assert.ok(!JSON.stringify(await listed(ana)).includes(idOf(3)));
  assert.ok(JSON.stringify(await listed(rui)).includes(idOf(3)));

  // Hiding again keeps the first time; another member's chat or an unknown id reveals nothing.
  assert.equal((await ana('DELETE', `/api/v1/messages/${idOf(3)}/visibility`)).status, 204);
  const again = (await ana('GET', projection(DIRECT))).body;
  assert.equal(again.messages.find((m) => m.id === idOf(3)).hiddenForMeAt, mark);
  for (const id of [idOf(6), idOf(9)]) {
    const refused = await ana('DELETE', `/api/v1/messages/${id}/visibility`);
    assert.equal(refused.status, 404);
    assert.equal(refused.body.error.code, 'MESSAGE_NOT_FOUND');
  }
  assert.deepEqual((await eva('GET', projection(OTHERS))).body.messages.filter((m) => 'hiddenForMeAt' in m), []);
});

test("a group's history cleared for one member, who stays in it", async (t) => {
  const { ana, rui } = await setUp(t);
  const cleared = await ana('DELETE', `/api/v1/conversations/${GROUP}/history`);
  assert.equal(cleared.status, 204);

  const anaView = (await ana('GET', projection(GROUP))).body;
  assert.equal(anaView.status, 'available');
  assert.deepEqual(anaView.visibility.clearedThrough, { createdAt: at(5), messageId: idOf(5) });
  assert.deepEqual(anaView.messages, []);
  assert.ok(anaView.conversation.members.some((m) => m.id === ANA));
  const ruiView = (await rui('GET', projection(GROUP))).body;
  assert.equal(ruiView.visibility.clearedThrough, null);
  assert.deepEqual(ruiView.messages.map((m) => m.id), [idOf(4), idOf(5)]);

  // Direct conversations clear as before; a conversation the user is not in stays unknown.
  assert.equal((await ana('DELETE', `/api/v1/conversations/${DIRECT}/history`)).status, 204);
  assert.equal((await ana('DELETE', `/api/v1/conversations/${OTHERS}/history`)).status, 403);
});
