'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

const PNG = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), Buffer.alloc(24, 1)]);

function avatarPart() {
  const boundary = 'b';
  return {
    body: Buffer.concat([
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="avatar"; filename="a.png"\r\n` +
        'Content-Type: image/png\r\n\r\n'),
      PNG,
      Buffer.from(`\r\n--${boundary}--\r\n`),
    ]),
    headers: { 'content-type': `multipart/form-data; boundary=${boundary}` },
  };
}

test('own profile', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  await api.request('POST', '/__dev/seed', {
    json: {
      users: [
        { username: 'ana', displayName: 'Ana', accessToken: 'ana-token' },
        { username: 'bia', accessToken: 'bia-token', avatarUrls: 'immutable' },
      ],
    },
  });
  const ana = { authorization: 'Bearer ana-token' };
  const bia = { authorization: 'Bearer bia-token' };

  await t.test('the record has every field, and a save answers the trimmed texts', async () => {
    const read = await api.request('GET', '/api/v1/profile/me', { headers: ana });
    assert.equal(read.status, 200);
    assert.deepEqual(Object.keys(read.body), ['id', 'displayName', 'username', 'about', 'avatarUrl', 'updatedAt']);
    assert.deepEqual([read.body.displayName, read.body.about, read.body.avatarUrl], ['Ana', '', null]);

    const saved = await api.request('PATCH', '/api/v1/profile/me',
      { headers: ana, json: { displayName: ' Ana Lima ', about: 'Olá ' } });
    assert.deepEqual([saved.status, saved.body.displayName, saved.body.about], [200, 'Ana Lima', 'Olá']);
    const again = await api.request('GET', '/api/v1/profile/me', { headers: ana });
    assert.deepEqual(again.body, saved.body);
  });

  await t.test('refusals', async () => {
    const cases = [
      [{ displayName: '  ', about: '' }, 400],
      [{ displayName: 'x'.repeat(81), about: '' }, 400],
      [{ displayName: 'x'.repeat(80), about: 'y'.repeat(301) }, 400],
      [{ displayName: 'Ana' }, 400],
    ];
    for (const [json, status] of cases) {
      assert.equal((await api.request('PATCH', '/api/v1/profile/me', { headers: ana, json })).status, status);
    }
    assert.equal((await api.request('GET', '/api/v1/profile/me')).status, 401);
  });

  await t.test('an upload of a user seeded so is served at an address that never changes', async () => {
    const part = avatarPart();
    const first = await api.request('POST', '/api/v1/profile/me/avatar', { body: part.body, headers: { ...bia, ...part.headers } });
    const second = await api.request('POST', '/api/v1/profile/me/avatar', { body: part.body, headers: { ...bia, ...part.headers } });
    assert.match(first.body.avatarUrl, /^\/api\/v1\/profile\/avatars\/avatars\/[0-9a-f-]{36}\.png$/);
    assert.notEqual(first.body.avatarUrl, second.body.avatarUrl);
    // The first upload is still served where it was.
    const served = await fetch(api.url + first.body.avatarUrl, { headers: ana });
    assert.equal(served.status, 200);
    assert.match(served.headers.get('cache-control'), /immutable/);
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG);
    const read = await api.request('GET', '/api/v1/profile/me', { headers: bia });
    assert.equal(read.body.avatarUrl, second.body.avatarUrl);
  });
});
