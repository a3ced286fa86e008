'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { startServer } = require('../testing/harness');

async function seeded(api, username, token) {
  const answer = await api.request('POST', '/__dev/seed', { json: { users: [{ username, accessToken: token }] } });
  return { id: answer.body.users[0].id, auth: { authorization: `Bearer ${token}` } };
}

test('phone verification', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const ana = await seeded(api, 'ana', 'phone-ana');
  const rui = await seeded(api, 'rui', 'phone-rui');
  const call = (user, method, path, json) => api.request(method, path, { json, headers: user.auth });
  const codes = async (user) => (await api.request('GET', `/__dev/phone/codes?userId=${user.id}`)).body.codes;

  await t.test('the number route: WhatsApp, then SMS replacing it, confirmed with the last code', async () => {
    const first = await call(ana, 'POST', '/api/v1/profile/phone/verification/start',
      { phone: '+5511987654321', consent: true, channel: 'whatsapp' });
    assert.equal(first.status, 200);
    assert.deepEqual([first.body.deliveryChannel, first.body.resendAfterSeconds], ['whatsapp', 60]);
    const second = await call(ana, 'POST', '/api/v1/profile/phone/verification/start',
      { phone: '+5511987654321', consent: true, channel: 'sms', previousChallengeId: first.body.challengeId });
    assert.equal(second.body.deliveryChannel, 'sms');
    const [sent] = (await codes(ana)).filter((code) => code.challengeId === second.body.challengeId);
    const wrong = String((Number(sent.code) + 1) % 1000000).padStart(6, '0');
    const verify = (code, phone = '+5511987654321') => call(ana, 'POST', '/api/v1/profile/phone/verification/verify',
      { phone, challengeId: second.body.challengeId, code });
    const refused = await verify(wrong);
    assert.deepEqual([refused.status, refused.body.error.code], [401, 'PHONE_PROOF_INVALID']);
    const accepted = await verify(sent.code);
    assert.deepEqual([accepted.status, accepted.body], [200, { verified: true, phone: '+5511987654321' }]);
    assert.equal((await verify(sent.code)).status, 401);  // spent
    const status = await call(ana, 'GET', '/api/v1/profile/phone/verification');
    assert.deepEqual([status.body.phone, status.body.verified], ['+5511987654321', true]);

    const taken = await call(rui, 'POST', '/api/v1/profile/phone/verification/start',
      { phone: '+5511987654321', consent: true, channel: 'whatsapp' });
    assert.deepEqual([taken.status, taken.body.error.code], [409, 'PHONE_ALREADY_VERIFIED']);
  });

  await t.test('the older route confirms the number the account has; flags and failures are set per user', async () => {
    await api.request('POST', '/__dev/phone/status',
      { json: { userId: rui.id, phone: '+351912345678', canSetPhone: false, whatsappAvailable: true } });
    const status = await call(rui, 'GET', '/api/v1/profile/phone/verification');
    assert.deepEqual(status.body, { phone: '+351912345678', verified: false, whatsappAvailable: true,
      smsFallbackPossible: false, canSetPhone: false, canRequestSms: true });
    const started = await call(rui, 'POST', '/api/v1/profile/phone/whatsapp/start', { consent: true });
    const [sent] = await codes(rui);
    assert.equal(sent.challengeId, started.body.challengeId);
    await api.request('POST', '/__dev/phone/failures', { json: { userId: rui.id, route: 'verify', status: 429 } });
    const verify = () => call(rui, 'POST', '/api/v1/profile/phone/whatsapp/verify',
      { challengeId: started.body.challengeId, code: sent.code });
    assert.equal((await verify()).status, 429);
    assert.deepEqual((await verify()).body, { verified: true });
  });

  await t.test('refusals: no consent, malformed number, SMS without a WhatsApp code first', async () => {
    const start = (body) => call(ana, 'POST', '/api/v1/profile/phone/verification/start', body);
    const cases = [
      [{ phone: '+5511900000000', channel: 'whatsapp' }, 400],
      [{ phone: '11 9000', consent: true, channel: 'whatsapp' }, 422],
      [{ phone: '+5511900000000', consent: true, channel: 'sms', previousChallengeId: 'none' }, 410],
    ];
    for (const [body, expected] of cases) assert.equal((await start(body)).status, expected, JSON.stringify(body));
  });
});

test('avatar generation draws a PNG from the prompt and can be turned off, delayed or failed', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const ana = await seeded(api, 'ana', 'gen-ana');
  const generate = (prompt) => fetch(`${api.url}/api/v1/profile/me/avatar-generation`, {
    method: 'POST', headers: { ...ana.auth, 'content-type': 'application/json' }, body: JSON.stringify({ prompt }),
  });

  const enabled = await api.request('GET', '/api/v1/profile/me/avatar-generation', { headers: ana.auth });
  assert.deepEqual(enabled.body, { enabled: true });
  const answer = await generate('  Um farol à noite em aquarela ');
  assert.equal(answer.headers.get('content-type'), 'image/png');
  const png = Buffer.from(await answer.arrayBuffer());
  assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  assert.equal(Number(answer.headers.get('content-length')), png.length);
  // The picture data inflates to 128 rows of a filter byte and 128 RGB pixels.
  const idatAt = png.indexOf('IDAT');
  const idat = png.subarray(idatAt + 4, idatAt + 4 + png.readUInt32BE(idatAt - 4));
  assert.equal(zlib.inflateSync(idat).length, 128 * (1 + 128 * 3));
  const other = Buffer.from(await (await generate('A lighthouse')).arrayBuffer());
  assert.notDeepEqual(other, png);

  assert.equal((await generate('   ')).status, 422);
  assert.equal((await generate('x'.repeat(501))).status, 422);
  await api.request('POST', '/__dev/avatar-generation', { json: { failStatus: 429 } });
  assert.equal((await generate('ok')).status, 429);
  await api.request('POST', '/__dev/avatar-generation', { json: { failStatus: null, enabled: false } });
  assert.equal((await generate('ok')).status, 503);
  assert.deepEqual((await api.request('GET', '/api/v1/profile/me/avatar-generation', { headers: ana.auth })).body,
    { enabled: false });
  await api.request('POST', '/__dev/reset');
  const again = await seeded(api, 'ana', 'gen-ana-2');
  assert.deepEqual((await api.request('GET', '/api/v1/profile/me/avatar-generation', { headers: again.auth })).body,
    { enabled: true });
});
