'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer } = require('../testing/harness');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';
const CHAT = 'c0c0c0c0c0c0c0c0c0c0c0c0';
const auth = (who) => ({ authorization: `Bearer token-${who}` });
const checksumOf = (bytes) => `sha256:${crypto.createHash('sha256').update(bytes).digest('hex')}`;

test('attachment upload and download', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { id: ANA, username: 'ana', accessToken: 'token-ana' },
        { id: RUI, username: 'rui', accessToken: 'token-rui' },
        { username: 'eva', accessToken: 'token-eva' },
      ],
      collections: { chat_conversations: [{ id: CHAT, type: 'direct', memberIds: [ANA, RUI] }] },
    },
  });
  const bytes = crypto.randomBytes(300 * 1024);
  const create = (extra = {}, who = 'ana') => api.request('POST', '/api/v1/attachments/uploads', {
    headers: auth(who),
    json: { kind: 'document', fileName: 'a.pdf', mimeType: 'application/pdf', size: bytes.length,
      checksum: checksumOf(bytes), ...extra },
  });
  const put = (url, body, headers = {}) => fetch(url, { method: 'PUT', body, headers });
  const download = (id, who) => fetch(`${api.url}/api/v1/attachments/${id}/download`, { headers: auth(who) });
  const complete = (id, who = 'ana') => api.request('POST', `/api/v1/attachments/${id}/complete`, { headers: auth(who), json: {} });

  await t.test('a slot, the bytes, completion, a message, and members only may download', async () => {
    const slot = await create();
    assert.equal(slot.status, 201);
    assert.equal(slot.body.attachment.status, 'pending');
    assert.equal(slot.body.upload.method, 'PUT');
    assert.deepEqual(slot.body.upload.headers, {});
    const id = slot.body.attachment.id;
    assert.equal((await complete(id)).status, 409);
    assert.equal((await put(slot.body.upload.url, bytes)).status, 200);
    const done = await complete(id);
    assert.equal(done.status, 200);
    assert.equal(done.body.status, 'uploaded');
    assert.equal((await download(id, 'rui')).status, 403);

    const sent = await api.request('POST', '/api/v1/messages', {
      headers: auth('ana'), json: { conversationId: CHAT, clientId: 'k1', content: '', attachments: [id] },
    });
    assert.equal(sent.status, 201);
    assert.equal(sent.body.attachments[0].status, 'attached');
    const got = await download(id, 'rui');
    assert.equal(got.status, 200);
    assert.equal(got.headers.get('content-length'), String(bytes.length));
    assert.deepEqual(Buffer.from(await got.arrayBuffer()), bytes);
    assert.equal((await download(id, 'eva')).status, 403);
    assert.equal((await fetch(`${api.url}/api/v1/attachments/${id}/download`)).status, 401);
  });

  await t.test('the target refuses a wrong signature, length or checksum, and a message refuses an unfinished upload', async () => {
    const slot = await create();
    const url = new URL(slot.body.upload.url);
    const unsigned = `${url.origin}${url.pathname}?signature=forged`;
    const other = crypto.randomBytes(bytes.length);
    const cases = [
      [put(unsigned, bytes), 403],
      [put(slot.body.upload.url, bytes.subarray(1)), 422],
      [put(slot.body.upload.url, other), 422],
    ];
    for (const [pending, status] of cases) assert.equal((await pending).status, status);
    const sent = await api.request('POST', '/api/v1/messages', {
      headers: auth('ana'),
      json: { conversationId: CHAT, clientId: 'k2', content: '', attachments: [slot.body.attachment.id] },
    });
    assert.equal(sent.status, 422);
  });

  await t.test('create refuses unknown keys with the exact validation message', async () => {
    const refused = await create({ extra: 1 });
    assert.equal(refused.status, 422);
    assert.equal(refused.body.error.code, 'VALIDATION_ERROR');
    assert.equal(refused.body.error.message, "Unrecognized key(s) in object: 'extra'");
    assert.equal((await create({ checksum: 'sha256:XYZ' })).status, 422);
    assert.equal((await create({ voiceNote: false })).status, 422);
  });

  await t.test('LOCAL targets need the owner token; a foreign origin and a slow link are configurable', async () => {
    const configure = (json) => api.request('POST', '/__dev/attachments', { json });
    assert.equal((await configure({ method: 'LOCAL', bytesPerSecond: 1024 * 1024 })).status, 200);
    const slot = await create();
    assert.equal(slot.body.upload.method, 'LOCAL');
    assert.equal((await put(slot.body.upload.url, bytes)).status, 401);
    assert.equal((await put(slot.body.upload.url, bytes, auth('rui'))).status, 403);
    assert.equal((await put(slot.body.upload.url, bytes, auth('ana'))).status, 200);

    assert.equal((await configure({ method: 'PUT', origin: 'http://files.invalid:9' })).status, 200);
    const foreign = await create();
    assert.match(foreign.body.upload.url, /^http:\/\/files\.invalid:9\/api\/v1\/attachments\//);
    assert.equal((await configure({ method: 'POST' })).status, 400);
    await configure({});
  });

  await t.test('a hold keeps completions waiting until it is lifted, to go on or to fail', async () => {
    const configure = (json) => api.request('POST', '/__dev/attachments', { json });
    const uploaded = async () => {
      const slot = await create();
      assert.equal((await put(slot.body.upload.url, bytes)).status, 200);
      return slot.body.attachment.id;
    };
    assert.equal((await configure({ hold: 'yes' })).status, 400);
    assert.equal((await configure({ hold: true, failHeld: true })).status, 400);
    assert.equal((await configure({ hold: true })).status, 200);
    const first = await uploaded();
    let answered = false;
    const held = complete(first).then((answer) => { answered = true; return answer; });
    const waiting = async (count) => {
      // The hold answers how many completions it keeps; the request needs a moment to arrive.
      for (let i = 0; i < 100; i += 1) {
        const state = await configure({ hold: true });
        if (state.body.held === count) return;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      assert.fail(`no ${count} held completion(s)`);
    };
    await waiting(1);
    assert.equal(answered, false);
    const released = await configure({});
    assert.equal(released.body.held, 0);
    const done = await held;
    assert.equal(done.status, 200);
    assert.equal(done.body.status, 'uploaded');

    await configure({ hold: true });
    const second = await uploaded();
    const failing = complete(second);
    await waiting(1);
    await configure({ failHeld: true });
    const refused = await failing;
    assert.equal(refused.status, 503);
    assert.equal(refused.body.error.code, 'UPLOAD_FAILED');
    // Without the hold the same upload completes.
    assert.equal((await complete(second)).status, 200);
  });
});
