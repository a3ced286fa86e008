'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

test('account endpoints', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const post = (path, json) => api.request('POST', path, { json });
  const me = (token) => api.request('GET', '/api/v1/auth/me', { headers: { authorization: `Bearer ${token}` } });

  const registered = await post('/api/v1/auth/register', { name: ' Ana ', email: ' Ana@Example.com ', password: 'secret1' });

  await t.test('register answers the user and a verification token; a repeat is the same write', async () => {
    assert.equal(registered.status, 201);
    assert.equal(registered.body.user.email, 'ana@example.com');
    assert.equal(typeof registered.body.verificationToken, 'string');
    const again = await post('/api/v1/auth/register', { name: 'Ana', email: 'ana@example.com', password: 'secret1' });
    assert.equal(again.status, 201);
    assert.deepEqual(again.body, registered.body);
    const other = await post('/api/v1/auth/register', { name: 'Ana', email: 'ana@example.com', password: 'other12' });
    assert.equal(other.status, 409);
    assert.equal(other.body.error.code, 'email_taken');
  });

  await t.test('passwords are stored hashed', async () => {
    const state = await api.request('GET', '/__dev/auth-state');
    assert.ok(!JSON.stringify(api.server.store.snapshot()).includes('secret1'));
    assert.equal(state.body.accounts[0].passwordHash, undefined);
  });

  await t.test('verify-email, forgot-password answer objects', async () => {
    const verified = await post('/api/v1/auth/verify-email', { token: registered.body.verificationToken });
    assert.deepEqual([verified.status, verified.body], [200, { verified: true }]);
    assert.equal((await post('/api/v1/auth/verify-email', { token: 'nope' })).status, 400);
    const reset = await post('/api/v1/auth/forgot-password', { email: 'nobody@example.com' });
    assert.deepEqual([reset.status, reset.body], [200, { requested: true }]);
  });

  await t.test('login refuses bad credentials with 401 invalid_credentials', async () => {
    for (const credentials of [{ email: 'ana@example.com', password: 'wrong12' }, { email: 'x@example.com', password: 'secret1' }]) {
      const answer = await post('/api/v1/auth/login', credentials);
      assert.equal(answer.status, 401);
      assert.equal(answer.body.error.code, 'invalid_credentials');
    }
  });

  await t.test('tokens: expire, rotate, replay a lost answer, refuse reuse, revoke at logout', async () => {
    const login = await post('/api/v1/auth/login', { email: 'ana@example.com', password: 'secret1', deviceKey: 'k'.repeat(43), clientPlatform: 'windows' });
    assert.equal(login.status, 200);
    const { accessToken, refreshToken, user } = login.body;
    assert.equal(user.id, registered.body.user.id);
    assert.equal((await me(accessToken)).body.user.id, user.id);

    assert.deepEqual((await post('/__dev/expire-access-tokens', {})).body, { expired: 1 });
    const expired = await me(accessToken);
    assert.equal(expired.status, 401);

    const first = await post('/api/v1/auth/refresh', { refreshToken });
    assert.equal(first.status, 200);
    assert.notEqual(first.body.refreshToken, refreshToken);
    assert.equal((await me(first.body.accessToken)).status, 200);
    // The same refresh repeated (its answer lost on the way) gets the same pair.
    const repeated = await post('/api/v1/auth/refresh', { refreshToken });
    assert.deepEqual(repeated.body, first.body);

    const second = await post('/api/v1/auth/refresh', { refreshToken: first.body.refreshToken });
    assert.equal(second.status, 200);
    assert.equal((await me(first.body.accessToken)).status, 401, 'a rotated access token dies');
    // The first token is now two rotations old: refused.
    const stale = await post('/api/v1/auth/refresh', { refreshToken });
    assert.deepEqual([stale.status, stale.body.error.code], [401, 'invalid_refresh_token']);

    assert.equal((await post('/api/v1/auth/logout', { refreshToken: second.body.refreshToken })).status, 200);
    assert.equal((await post('/api/v1/auth/logout', { refreshToken: second.body.refreshToken })).status, 200);
    assert.equal((await me(second.body.accessToken)).status, 401);
    const revoked = await post('/api/v1/auth/refresh', { refreshToken: second.body.refreshToken });
    assert.deepEqual([revoked.status, revoked.body.error.code], [401, 'invalid_refresh_token']);

    const state = (await api.request('GET', '/__dev/auth-state')).body;
    assert.equal(state.refreshRequests, 5);
    assert.equal(state.sessions[0].deviceKey, 'k'.repeat(43));
    assert.equal(state.sessions[0].revoked, true);
  });

  await t.test('a seeded account signs in at once', async () => {
    const seeded = await post('/__dev/accounts', { name: 'Bia', email: 'bia@example.com', password: 'secret2' });
    assert.equal(seeded.status, 201);
    const login = await post('/api/v1/auth/login', { email: 'bia@example.com', password: 'secret2' });
    assert.equal(login.status, 200);
    assert.equal(login.body.user.id, seeded.body.user.id);
  });
});

test('account control routes exist only with dev control', async (t) => {
  const api = await startServer();
  t.after(() => api.stop());
  assert.equal((await api.request('POST', '/__dev/expire-access-tokens', { json: {} })).status, 404);
});
