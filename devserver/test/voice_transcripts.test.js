'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const ANA = 'a7a7a7a7a7a7a7a7a7a7a7a7';
const RUI = 'b7b7b7b7b7b7b7b7b7b7b7b7';
const EVA = 'e7e7e7e7e7e7e7e7e7e7e7e7';
const CHAT = 'c7c7c7c7c7c7c7c7c7c7c7c7';
const MESSAGE = 'd7d7d7d7d7d7d7d7d7d7d7d7';
const NOTE = 'f7f7f7f7f7f7f7f7f7f7f7f7';
const PATH = `/api/v1/attachments/${NOTE}/transcript`;

async function setUp(t) {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const at = new Date().toISOString();
  const seeded = await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', accessToken: 'token-rui' },
        { id: EVA, username: 'eva', accessToken: 'token-eva' },
      ],
      collections: {
        chat_conversations: [{ id: CHAT, type: 'direct', memberIds: [ANA, RUI] }],
        chat_messages: [{
          id: MESSAGE, conversationId: CHAT, senderId: RUI, clientId: 'v1', content: '', createdAt: at,
          attachments: [{ id: NOTE, kind: 'audio', status: 'attached', fileName: 'Mensagem de voz.m4a',
            mimeType: 'audio/mp4', size: 100, version: 1, duration: 1200, voiceNote: true, createdAt: at, updatedAt: at }],
        }],
      },
    },
  });
  assert.equal(seeded.status, 201);
  const as = (who) => (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer token-${who}` },
  });
  return { api, ana: as('ana'), rui: as('rui'), eva: as('eva') };
}

test('voice transcripts: busy, then pending, then ready, for the recipient only', async (t) => {
  const { api, ana, rui, eva } = await setUp(t);
  assert.deepEqual((await ana('GET', '/api/v1/attachments/voice-transcription')).body, { available: true });
  const scripted = await api.request('POST', '/__dev/transcripts', { json: { busy: 2, pendingPolls: 1, text: 'Bom dia' } });
  assert.equal(scripted.status, 200);

  for (let i = 0; i < 2; i += 1) {
    const busy = await ana('POST', PATH, { messageId: MESSAGE });
    assert.equal(busy.status, 503);
    assert.equal(busy.body.error.code, 'TRANSCRIPTION_BUSY');
  }
  assert.deepEqual((await ana('POST', PATH, { messageId: MESSAGE })).body, { status: 'pending' });
  const read = (who) => who('GET', `${PATH}?messageId=${MESSAGE}`);
  assert.deepEqual((await read(ana)).body, { status: 'pending' });
  assert.deepEqual((await read(ana)).body, { status: 'ready', text: 'Bom dia' });

  assert.equal((await rui('POST', PATH, { messageId: MESSAGE })).status, 403, 'the sender gets none');
  assert.equal((await eva('POST', PATH, { messageId: MESSAGE })).status, 403, 'nor does a stranger');
  assert.equal((await read(eva)).status, 403);
  assert.equal((await ana('POST', PATH, { messageId: 'other' })).status, 404);
  assert.equal((await api.request('POST', PATH, { json: { messageId: MESSAGE } })).status, 401);
});

test('voice transcripts: an unreadable note and a server that offers none', async (t) => {
  const { api, ana } = await setUp(t);
  await api.request('POST', '/__dev/transcripts', { json: { unreadable: true } });
  const unreadable = await ana('POST', PATH, { messageId: MESSAGE });
  assert.equal(unreadable.status, 422);
  assert.equal(unreadable.body.error.code, 'TRANSCRIPTION_UNREADABLE');

  await api.request('POST', '/__dev/transcripts', { json: { available: false } });
  assert.deepEqual((await ana('GET', '/api/v1/attachments/voice-transcription')).body, { available: false });
  assert.equal((await ana('POST', PATH, { messageId: MESSAGE })).status, 503);
  for (const body of [[], { busy: -1 }, { pendingPolls: 1.5 }, { available: 'yes' }, { text: 3 }]) {
    assert.equal((await api.request('POST', '/__dev/transcripts', { json: body })).status, 400, JSON.stringify(body));
  }
});
