'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer } = require('../testing/harness');
const { DEMO_ACCOUNT, SECOND_USER } = require('../src/demo');

const ANA = 'a3a3a3a3a3a3a3a3a3a3a3a3';
const auth = { authorization: 'Bearer token-ana' };
const checksumOf = (bytes) => `sha256:${crypto.createHash('sha256').update(bytes).digest('hex')}`;

test('queued upload failures: each step fails the given number of times, then the upload goes through', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana', accessToken: 'token-ana' }] } });
  const failures = (json) => api.request('POST', '/__dev/attachments/failures', { json });
  const bytes = crypto.randomBytes(64 * 1024);
  const create = () => api.request('POST', '/api/v1/attachments/uploads', {
    headers: auth,
    json: { kind: 'document', fileName: 'a.pdf', mimeType: 'application/pdf', size: bytes.length, checksum: checksumOf(bytes) },
  });
  const put = (url) => fetch(url, { method: 'PUT', body: bytes });
  const complete = (id) => api.request('POST', `/api/v1/attachments/${id}/complete`, { headers: auth, json: {} });

  for (const body of [
    { phase: 'put', status: 503, times: 1 },
    { userId: ANA, phase: 'send', status: 503, times: 1 },
    { userId: ANA, status: 503, times: 1 },
    { userId: ANA, phase: 'put', status: 200, times: 1 },
    { userId: ANA, phase: 'put', times: 1 },
    { userId: ANA, phase: 'put', status: 503, times: 0 },
    { userId: ANA, phase: 'put', status: 503, times: 1.5 },
    { userId: ANA, phase: 'put', status: 503, code: 7, times: 1 },
  ]) {
    assert.equal((await failures(body)).status, 400, JSON.stringify(body));
  }

  // Two failures at one step and one at the others: only that step's requests consume them.
  for (const [phase, times, status] of [['create', 1, 500], ['put', 2, 503], ['complete', 1, 502]]) {
    const queued = await failures({ userId: ANA, phase, status, times, code: phase === 'put' ? 'SLOW_DISK' : undefined });
    assert.equal(queued.status, 200);
    assert.deepEqual(queued.body, { queued: times });
  }

  const refused = await create();
  assert.equal(refused.status, 500);
  assert.equal(refused.body.error.code, 'UPLOAD_FAILED');
  const slot = await create();
  assert.equal(slot.status, 201);
  const { id } = slot.body.attachment;

  for (let i = 0; i < 2; i += 1) {
    const failed = await put(slot.body.upload.url);
    assert.equal(failed.status, 503);
    assert.equal((await failed.json()).error.code, 'SLOW_DISK');
    assert.equal((await complete(id)).status, 409, 'a failed PUT stores no bytes');
  }
  assert.equal((await put(slot.body.upload.url)).status, 200);
  const late = await complete(id);
  assert.equal(late.status, 502, 'a completion before the bytes arrived used up no failure');
  assert.equal(late.body.error.code, 'UPLOAD_FAILED');
  const done = await complete(id);
  assert.equal(done.status, 200);
  assert.equal(done.body.status, 'uploaded');
});

test('queued upload failures belong to one user and go with a reset', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const seed = () => api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana', accessToken: 'token-ana' }] } });
  const bytes = Buffer.from('olá');
  const create = () => api.request('POST', '/api/v1/attachments/uploads', {
    headers: auth, json: { kind: 'document', fileName: 'a.txt', mimeType: 'text/plain', size: bytes.length, checksum: checksumOf(bytes) },
  });
  await seed();
  await api.request('POST', '/__dev/attachments/failures', { json: { userId: 'someone-else', phase: 'create', status: 503, times: 1 } });
  assert.equal((await create()).status, 201);
  await api.request('POST', '/__dev/attachments/failures', { json: { userId: ANA, phase: 'create', status: 503, times: 3 } });
  assert.equal((await api.request('POST', '/__dev/reset')).status, 200);
  await seed();
  assert.equal((await create()).status, 201);
});

test('the demo\'s second user sends one message of each attachment kind, each downloadable by the other member', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  assert.equal((await api.request('POST', '/__dev/bot/media', { json: { conversationId: 'x' } })).status, 404, 'before the demo');
  assert.equal((await api.request('POST', '/__dev/demo')).status, 201);
  const session = api.server.store.createSession(DEMO_ACCOUNT);
  const headers = { authorization: `Bearer ${session.accessToken}` };
  const chat = (await api.request('POST', '/api/v1/conversations/direct', { headers, json: { recipientId: SECOND_USER } })).body.id;

  for (const body of [undefined, {}, { conversationId: '' }, { conversationId: 42 }]) {
    assert.equal((await api.request('POST', '/__dev/bot/media', { json: body })).status, 400, JSON.stringify(body));
  }
  const stranger = api.server.store.collection('chat_conversations');
  const notHis = [...stranger.values()].find((c) => c.type === 'direct' && !(c.memberIds ?? []).includes(SECOND_USER));
  assert.equal((await api.request('POST', '/__dev/bot/media', { json: { conversationId: notHis.id } })).status, 403);

  const sent = await api.request('POST', '/__dev/bot/media', { json: { conversationId: chat } });
  assert.equal(sent.status, 201);
  const page = (await api.request('GET', `/api/v1/conversations/${chat}/messages?limit=50`, { headers })).body.items;
  const received = sent.body.messages.map(({ id }) => page.find((m) => m.id === id));
  assert.ok(received.every((m) => m?.senderId === SECOND_USER && m.attachments.length === 1), 'stored as his messages');
  const attachments = received.map((m) => m.attachments[0]);
  assert.deepEqual(attachments.map((a) => [a.kind, a.mimeType, a.voiceNote === true]), [
    ['image', 'image/png', false],
    ['video', 'video/mp4', false],
    ['audio', 'audio/mp4', false],
    ['audio', 'audio/mp4', true],
    ['document', 'application/pdf', false],
  ]);
  // What each file starts with, so a viewer of that type opens it.
  const signatures = [[0, '\x89PNG'], [4, 'ftyp'], [4, 'ftyp'], [4, 'ftyp'], [0, '%PDF-']];
  for (const [index, attachment] of attachments.entries()) {
    assert.equal(attachment.status, 'attached');
    const got = await fetch(`${api.url}/api/v1/attachments/${attachment.id}/download`, { headers });
    assert.equal(got.status, 200, attachment.fileName);
    assert.equal(got.headers.get('content-type'), attachment.mimeType);
    const bytes = Buffer.from(await got.arrayBuffer());
    assert.equal(bytes.length, attachment.size, attachment.fileName);
    const [at, magic] = signatures[index];
    assert.equal(bytes.toString('latin1', at, at + magic.length), magic, attachment.fileName);
  }
  assert.ok(attachments.filter((a) => a.kind !== 'image' && a.kind !== 'document').every((a) => a.duration > 0));
  assert.deepEqual([attachments[0].width, attachments[0].height], [96, 96]);

  const again = await api.request('POST', '/__dev/bot/media', { json: { conversationId: chat } });
  assert.equal(again.status, 201);
  assert.ok(again.body.messages.every((m) => !sent.body.messages.some((first) => first.id === m.id)), 'a second call sends new messages');
});

test('the demo\'s second user writes a text to a conversation of his', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  assert.equal((await api.request('POST', '/__dev/bot/text', { json: { conversationId: 'x', content: 'Oi' } })).status, 404,
    'before the demo');
  assert.equal((await api.request('POST', '/__dev/demo')).status, 201);
  const session = api.server.store.createSession(DEMO_ACCOUNT);
  const headers = { authorization: `Bearer ${session.accessToken}` };
  const chat = (await api.request('POST', '/api/v1/conversations/direct', { headers, json: { recipientId: SECOND_USER } })).body.id;
  for (const body of [undefined, { conversationId: chat }, { conversationId: chat, content: ' ' }, { content: 'Oi' }]) {
    assert.equal((await api.request('POST', '/__dev/bot/text', { json: body })).status, 400, JSON.stringify(body));
  }
  const sent = await api.request('POST', '/__dev/bot/text', { json: { conversationId: chat, content: 'Chegou?' } });
  assert.equal(sent.status, 201);
  const page = (await api.request('GET', `/api/v1/conversations/${chat}/messages?limit=50`, { headers })).body.items;
  const stored = page.find((m) => m.id === sent.body.message.id);
  assert.equal(stored?.senderId, SECOND_USER);
  assert.equal(stored?.content, 'Chegou?');
});
