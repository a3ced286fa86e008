'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');
const { reply } = require('../src/http/respond');

test('HTTP layer', async (t) => {
  const api = await startServer({ bodyLimit: 256 });
  t.after(() => api.stop());
  const { router, store } = api.server;
  router.post('/api/v1/echo/:kind/:id', ({ params, body, query }) =>
    reply(201, { params, body, flag: query.get('flag') }));
  router.get('/api/v1/boom', () => { throw new Error('secret detail at /home/someone/app.js:12'); });
  router.get('/api/v1/me', ({ requireUser }) => ({ id: requireUser().id }));
  router.delete('/api/v1/nothing', () => undefined);

  await t.test('health answers ok', async () => {
    const { status, body } = await api.request('GET', '/api/v1/health');
    assert.equal(status, 200);
    assert.deepEqual(body, { status: 'ok' });
  });

  await t.test('failures share one error body', async () => {
    const cases = [
      ['unknown route', 'GET', '/api/v1/nowhere', {}, 404, 'not_found'],
      ['wrong method', 'PUT', '/api/v1/health', {}, 405, 'method_not_allowed'],
      ['malformed JSON', 'POST', '/api/v1/echo/a/1',
        { body: '{"a":', headers: { 'content-type': 'application/json' } }, 400, 'invalid_json'],
      ['body over the limit', 'POST', '/api/v1/echo/a/1', { json: { text: 'x'.repeat(300) } }, 413, 'payload_too_large'],
      ['body not JSON', 'POST', '/api/v1/echo/a/1',
        { body: 'a=1', headers: { 'content-type': 'application/x-www-form-urlencoded' } }, 415, 'unsupported_media_type'],
      ['handler throws', 'GET', '/api/v1/boom', {}, 500, 'internal_error'],
      ['no bearer token', 'GET', '/api/v1/me', {}, 401, 'unauthorized'],
      ['unknown bearer token', 'GET', '/api/v1/me', { headers: { authorization: 'Bearer nope' } }, 401, 'unauthorized'],
    ];
    for (const [name, method, path, options, status, code] of cases) {
      const response = await api.request(method, path, options);
      assert.equal(response.status, status, name);
      assert.equal(response.body.error.code, code, name);
      assert.equal(typeof response.body.error.message, 'string', name);
      assert.doesNotMatch(JSON.stringify(response.body), /secret|app\.js|at /, name);
    }
  });

  await t.test('405 names the allowed methods', async () => {
    const response = await api.request('POST', '/api/v1/health');
    assert.equal(response.headers.get('allow'), 'GET, HEAD');
  });

  await t.test('path parameters are decoded and a trailing slash is accepted', async () => {
    const response = await api.request('POST', '/api/v1/echo/group/a%2Fb%20c/?flag=on', { json: { n: 1 } });
    assert.equal(response.status, 201);
    assert.deepEqual(response.body, { params: { kind: 'group', id: 'a/b c' }, body: { n: 1 }, flag: 'on' });
  });

  await t.test('an empty body reaches the handler as undefined, and undefined answers 204', async () => {
    assert.deepEqual((await api.request('POST', '/api/v1/echo/a/1')).body, { params: { kind: 'a', id: '1' }, flag: null });
    assert.equal((await api.request('DELETE', '/api/v1/nothing')).status, 204);
  });

  await t.test('a bearer token resolves to its user', async () => {
    const user = store.addUser({ username: 'bia' });
    const { accessToken } = store.createSession(user.id);
    const response = await api.request('GET', '/api/v1/me', { headers: { authorization: `Bearer ${accessToken}` } });
    assert.equal(response.status, 200);
    assert.deepEqual(response.body, { id: user.id });
  });
});
