'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../testing/harness');

test('socket endpoint', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', {
    json: { users: [{ id: 'ana', username: 'ana' }, { id: 'rui', username: 'rui' }] },
  });
  const [anaToken, ruiToken] = seeded.body.users.map((u) => u.accessToken);

  await t.test('refuses a handshake without a live access token', async () => {
    const cases = [
      ['no auth', undefined, 'missing_token'],
      ['empty token', { token: '' }, 'missing_token'],
      ['unknown token', { token: 'forged' }, 'invalid_token'],
    ];
    for (const [name, auth, reason] of cases) {
      const error = await api.connect(auth).then(() => assert.fail(`${name}: connected`), (e) => e);
      assert.equal(error.message, 'unauthorized', name);
      assert.deepEqual(error.data, { code: 'unauthorized', reason }, name);
    }
  });

  await t.test('admits a seeded token and emit reaches only that user\'s sockets', async () => {
    const ana = await api.connect({ token: anaToken });
    const rui = await api.connect({ token: ruiToken });
    const state = (await api.request('GET', '/__dev/state')).body;
    assert.deepEqual(state.connections.map((c) => c.userId).sort(), ['ana', 'rui']);

    let ruiGotIt = false;
    rui.on('message:new', () => { ruiGotIt = true; });
    const received = new Promise((resolve) => ana.once('message:new', (...args) => resolve(args)));
    const emitted = await api.request('POST', '/__dev/emit',
      { json: { userId: 'ana', event: 'message:new', data: { id: 'm1', text: 'olá' } } });
    assert.deepEqual(emitted.body, { delivered: 1 });
    assert.deepEqual(await received, [{ id: 'm1', text: 'olá' }]);

    const twoArgs = new Promise((resolve) => ana.once('pair', (...args) => resolve(args)));
    await api.request('POST', '/__dev/emit', { json: { userId: 'ana', event: 'pair', args: [1, 'b'] } });
    assert.deepEqual(await twoArgs, [1, 'b']);
    assert.equal(ruiGotIt, false);
  });

  await t.test('emit to a user without sockets delivers nothing; reserved names are refused', async () => {
    const nobody = await api.request('POST', '/__dev/emit', { json: { userId: 'ghost', event: 'x' } });
    assert.deepEqual(nobody.body, { delivered: 0 });
    const reserved = await api.request('POST', '/__dev/emit', { json: { userId: 'ana', event: 'disconnect' } });
    assert.equal(reserved.status, 400);
    assert.equal(reserved.body.error.code, 'invalid_request');
  });

  await t.test('reset disconnects every socket', async () => {
    const socket = await api.connect({ token: anaToken });
    const reason = new Promise((resolve) => socket.once('disconnect', resolve));
    await api.request('POST', '/__dev/reset');
    assert.equal(await reason, 'io server disconnect');
  });
});
