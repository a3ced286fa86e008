'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const PNG = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), Buffer.alloc(24, 1)]);

function multipart({ name = 'avatar', fileName = 'avatar.png', type = 'image/png', bytes = PNG } = {}) {
  const boundary = 'test-boundary';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"; filename="${fileName}"\r\n` +
      `Content-Type: ${type}\r\n\r\n`),
    bytes,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  return { body, headers: { 'content-type': `multipart/form-data; boundary=${boundary}` } };
}

test('profile photos', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const token = 'avatar-token';
  await api.request('POST', '/__dev/seed', { json: { users: [{ username: 'ana', accessToken: token }] } });
  const auth = { authorization: `Bearer ${token}` };
  const upload = (part, headers = auth) =>
    api.request('POST', '/api/v1/profile/me/avatar', { body: part.body, headers: { ...headers, ...part.headers } });

  await t.test('an upload answers the profile and the image is served to signed-in users only', async () => {
    const answer = await upload(multipart());
    assert.equal(answer.status, 200);
    assert.match(answer.body.avatarUrl, /^\/api\/v1\/profile\/avatars\/[^?]+\?v=1$/);
    const served = await fetch(api.url + answer.body.avatarUrl, { headers: auth });
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG);
    assert.equal((await fetch(api.url + answer.body.avatarUrl)).status, 401);
  });

  await t.test('refusals: no token, wrong part, bytes that are not the declared image, too large', async () => {
    const cases = [
      [upload(multipart(), {}), 401],
      [upload(multipart({ name: 'photo' })), 400],
      [upload({ body: Buffer.from('{}'), headers: { 'content-type': 'application/json' } }), 400],
      [upload(multipart({ type: 'image/jpeg' })), 422],
      [upload(multipart({ type: 'image/svg+xml' })), 422],
      [upload(multipart({ bytes: Buffer.concat([PNG, Buffer.alloc(5 * 1024 * 1024)]) })), 413],
    ];
    for (const [pending, status] of cases) assert.equal((await pending).status, status);
  });

  await t.test('a deletion removes the photo', async () => {
    const deleted = await api.request('DELETE', '/api/v1/profile/me/avatar', { headers: auth });
    assert.deepEqual([deleted.status, deleted.body.avatarUrl], [200, null]);
  });
});
