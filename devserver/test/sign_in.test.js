'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer } = require('../testing/harness');

const key = (c) => c.repeat(43);
const proofOf = (verifier) => crypto.createHash('sha256').update(verifier, 'ascii').digest('base64url');

test('passwordless sign-in', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const post = (path, json, token) => api.request('POST', path, { json, headers: token ? { authorization: `Bearer ${token}` } : {} });
  const get = (path, token) => api.request('GET', path, { headers: token ? { authorization: `Bearer ${token}` } : {} });
  const setPolicy = (fields) => post('/__dev/sign-in/policy', fields);
  const startEmail = (email, clientPlatform = 'windows') =>
    post('/api/v1/auth/challenges', { clientPlatform, method: 'email', email, deviceKey: key('a') });
  const codeFor = async (email) => (await get(`/__dev/sign-in/codes?email=${encodeURIComponent(email)}`)).body.code;

  await t.test('the policy answers the configured methods and a control route changes them', async () => {
    const before = (await get('/api/v1/auth/methods')).body;
    assert.equal(before.windowsMethod, 'email');
    await setPolicy({ windowsMethod: 'qr' });
    const after = (await get('/api/v1/auth/methods')).body;
    assert.deepEqual([after.windowsMethod, after.revision], ['qr', before.revision + 1]);
    assert.equal((await startEmail('x@example.com')).status, 403);
    await setPolicy({ windowsMethod: 'email' });
  });

  await t.test('a new address verifies to a profile request, onboarding creates the user', async () => {
    const started = await startEmail(' New@Example.com ');
    assert.equal(started.status, 201);
    const wrong = await post(`/api/v1/auth/challenges/${started.body.challengeId}/verify`, { code: 'nope' });
    assert.equal(wrong.status, 400);
    const verified = await post(`/api/v1/auth/challenges/${started.body.challengeId}/verify`, { code: await codeFor('new@example.com') });
    assert.deepEqual([verified.status, verified.body.requiresProfile], [200, true]);
    const again = await post(`/api/v1/auth/challenges/${started.body.challengeId}/verify`, { code: await codeFor('new@example.com') });
    assert.equal(again.status, 410);

    const onboarded = await post('/api/v1/auth/onboarding', { profileToken: verified.body.profileToken, name: 'Nova', username: 'nova' });
    assert.equal(onboarded.status, 200);
    assert.equal(onboarded.body.user.name, 'Nova');
    assert.equal((await get('/api/v1/auth/me', onboarded.body.accessToken)).body.user.id, onboarded.body.user.id);
    const reused = await post('/api/v1/auth/onboarding', { profileToken: verified.body.profileToken, name: 'Nova' });
    assert.equal(reused.status, 401);

    // A known address signs in at once.
    const second = await startEmail('new@example.com');
    const tokens = await post(`/api/v1/auth/challenges/${second.body.challengeId}/verify`, { code: await codeFor('new@example.com') });
    assert.deepEqual([tokens.status, tokens.body.user.id], [200, onboarded.body.user.id]);
  });

  await t.test('onboarding refuses a taken username with USERNAME_UNAVAILABLE', async () => {
    const started = await startEmail('other@example.com');
    const verified = await post(`/api/v1/auth/challenges/${started.body.challengeId}/verify`, { code: await codeFor('other@example.com') });
    const taken = await post('/api/v1/auth/onboarding', { profileToken: verified.body.profileToken, name: 'O', username: 'nova' });
    assert.deepEqual([taken.status, taken.body.error.code], [409, 'USERNAME_UNAVAILABLE']);
  });

  await t.test('onboarding checks the profile as the client does and stores nothing else', async () => {
    const profileFor = async (email) => {
      const started = await startEmail(email);
      const code = await codeFor(email);
      return (await post(`/api/v1/auth/challenges/${started.body.challengeId}/verify`, { code })).body.profileToken;
    };
    const profileToken = await profileFor('rules@example.com');
    const refused = [
      { name: '' },
      { name: ' \u3000\n' },
      { name: 'x'.repeat(81) },
      { name: 'Ana\u0000' },
      { name: 'Ana\u001bMaria' },
      { name: 'Ana\u007f' },
      { name: 'Ana\u0085Maria' },
      { name: 'Ana\u009f' },
      { name: '\u202eanA' },
      { name: 'Ana\u202a' },
      { name: 'Ana\u2066x\u2069' },
      { name: 'Ana\u200e' },
      { name: 'Ana\u200f' },
      { name: 'Ana\u061c' },
      { username: 'ab' },
      { username: 'a'.repeat(33) },
      { username: 'ana.maria' },
      { username: 'ana-maria' },
      { username: 'ana maria' },
      { username: 'ána' },
      { phone: '11987654321' },
      { phone: '+55 11 98765-4321' },
      { phone: '+0123456789' },
      { phone: '+123456' },
      { phone: '+1234567890123456' },
      { phone: 'call me' },
      { phone: '+5511987654321\n' },
    ];
    for (const fields of refused) {
      const answer = await post('/api/v1/auth/onboarding', { profileToken, name: 'Ana', ...fields });
      assert.equal(answer.status, 400, JSON.stringify(fields));
      assert.equal(answer.body.error.code, 'invalid_request', JSON.stringify(fields));
      assert.equal(typeof answer.body.error.message, 'string');
    }
    const before = (await get('/__dev/state')).body.users.length;

    // What the client's form accepts, kept as the client keeps it; the refusals left the profile usable.
    const accepted = [
      [{ name: ' Ana Maria\u00a0', username: ' Ana_Maria1 ', phone: '+5511987654321' },
        { name: 'Ana Maria', username: 'ana_maria1', phone: '+5511987654321' }],
      [{ name: 'x'.repeat(80), username: 'a'.repeat(32), phone: '+1234567' },
        { name: 'x'.repeat(80), username: 'a'.repeat(32), phone: '+1234567' }],
      [{ name: 'José 🙂 عربي' }, { name: 'José 🙂 عربي' }],
    ];
    let token = profileToken;
    for (const [index, [fields, stored]] of accepted.entries()) {
      if (index > 0) token = await profileFor(`accepted${index}@example.com`);
      const answer = await post('/api/v1/auth/onboarding', { profileToken: token, ...fields });
      assert.equal(answer.status, 200, JSON.stringify(fields));
      const user = (await get('/__dev/state')).body.users.find((u) => u.id === answer.body.user.id);
      for (const [key, value] of Object.entries(stored)) assert.equal(user[key], value, key);
    }
    assert.equal((await get('/__dev/state')).body.users.length, before + accepted.length);
  });

  await t.test('too many wrong codes answer 429', async () => {
    const started = await startEmail('guess@example.com');
    const path = `/api/v1/auth/challenges/${started.body.challengeId}/verify`;
    const statuses = [];
    for (let i = 0; i < 6; i += 1) statuses.push((await post(path, { code: 'x' })).status);
    assert.deepEqual(statuses, [400, 400, 400, 400, 400, 429]);
  });

  await t.test('device link: pending, approved by a signed-in user, consumed once; policy and verifier enforced', async () => {
    const verifier = key('v');
    const body = { clientPlatform: 'windows', challenge: proofOf(verifier), deviceKey: key('w') };
    assert.equal((await post('/api/v1/auth/device-links', body)).status, 403);
    await setPolicy({ windowsMethod: 'qr' });
    const created = await post('/api/v1/auth/device-links', body);
    assert.equal(created.status, 201);
    const { id, qrPayload } = created.body;
    assert.match(id, /^[A-Za-z0-9_-]{43}$/);
    assert.equal(qrPayload, `trivalo://link-device/v1/${id}`);

    const consume = (v) => post(`/api/v1/auth/device-links/${id}/consume`, { verifier: v });
    assert.deepEqual(await consume(verifier).then((a) => [a.status, a.body]), [202, { status: 'pending' }]);
    assert.equal((await consume(key('x'))).status, 403);

    const phoneToken = 'phone-token';
    assert.equal((await post('/__dev/seed', { users: [{ username: 'phone', accessToken: phoneToken }] })).status, 201);
    assert.equal((await get(`/api/v1/auth/device-links/${id}`)).status, 401);
    const inspected = await get(`/api/v1/auth/device-links/${id}`, phoneToken);
    assert.deepEqual([inspected.status, inspected.body.clientPlatform, inspected.body.id], [200, 'windows', id]);
    assert.equal((await post(`/api/v1/auth/device-links/${id}/approve`, undefined, phoneToken)).status, 204);

    const signedIn = await consume(verifier);
    assert.equal(signedIn.status, 200);
    assert.equal((await get('/api/v1/auth/me', signedIn.body.accessToken)).body.user.name, 'phone');
    assert.equal((await consume(verifier)).status, 410);
  });

  await t.test('an expired link answers 410 everywhere', async () => {
    const verifier = key('e');
    const created = await post('/api/v1/auth/device-links', { clientPlatform: 'windows', challenge: proofOf(verifier), deviceKey: key('w') });
    await post(`/__dev/sign-in/device-links/${created.body.id}/expire`, {});
    assert.equal((await post(`/api/v1/auth/device-links/${created.body.id}/consume`, { verifier })).status, 410);
  });
});
