'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { startServer } = require('../testing/harness');
const { isLoopbackAddress, isLoopbackHost } = require('../src/routes/dev_control');

const CONTROL_ROUTES = [
  ['POST', '/__dev/reset'],
  ['POST', '/__dev/seed'],
  ['GET', '/__dev/state'],
  ['POST', '/__dev/emit'],
];

test('control routes do not exist without --dev-control', async (t) => {
  const api = await startServer({ devControl: false });
  t.after(() => api.stop());
  for (const [method, path] of CONTROL_ROUTES) {
    const response = await api.request(method, path, method === 'GET' ? {} : { json: {} });
    assert.equal(response.status, 404, `${method} ${path}`);
    assert.equal(response.body.error.code, 'not_found');
  }
});

test('control routes', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());

  await t.test('seed adds users with access tokens, state shows them, reset clears them', async () => {
    const seeded = await api.request('POST', '/__dev/seed', {
      json: {
        users: [{ id: 'u1', username: 'ana', displayName: 'Ana', accessToken: 'token-ana' }, { username: 'rui' }],
        collections: { conversations: [{ id: 'c1', title: 'Chat' }] },
      },
    });
    assert.equal(seeded.status, 201);
    assert.deepEqual(seeded.body.users.map((u) => [u.username, typeof u.id, typeof u.accessToken]),
      [['ana', 'string', 'string'], ['rui', 'string', 'string']]);
    assert.equal(seeded.body.users[0].accessToken, 'token-ana');

    const state = (await api.request('GET', '/__dev/state')).body;
    assert.deepEqual(state.users[0], { id: 'u1', username: 'ana', displayName: 'Ana' });
    assert.deepEqual(state.sessions.map((s) => s.userId), ['u1', seeded.body.users[1].id]);
    assert.deepEqual(state.collections, { conversations: [{ id: 'c1', title: 'Chat' }] });
    assert.deepEqual(api.server.store.authenticate('token-ana').user.username, 'ana');

    assert.equal((await api.request('POST', '/__dev/reset')).status, 200);
    const { calls, ...after } = (await api.request('GET', '/__dev/state')).body;
    assert.deepEqual(after, { users: [], sessions: [], collections: {}, connections: [] });
    assert.deepEqual(calls.calls, []);
  });

  await t.test('a refused seed changes nothing', async () => {
    await api.request('POST', '/__dev/seed', { json: { users: [{ username: 'ana' }] } });
    const cases = [
      [{ users: [{ username: 'new' }, { username: 'ana' }] }, 409, 'conflict'],
      [{ users: [{ username: 'x' }, { username: 'x' }] }, 409, 'conflict'],
      [{ users: [{ username: 'y' }, { displayName: 'no username' }] }, 400, 'invalid_request'],
      [{ users: [{ username: 'z' }], collections: { things: 'not a list' } }, 400, 'invalid_request'],
      [{ users: 'nope' }, 400, 'invalid_request'],
    ];
    for (const [body, status, code] of cases) {
      const response = await api.request('POST', '/__dev/seed', { json: body });
      assert.equal(response.status, status, JSON.stringify(body));
      assert.equal(response.body.error.code, code, JSON.stringify(body));
    }
    const state = (await api.request('GET', '/__dev/state')).body;
    assert.deepEqual(state.users.map((u) => u.username), ['ana']);
    assert.deepEqual(state.collections, {});
  });

  await t.test('callers that are not a local program are refused', async () => {
    const cases = [
      [{ host: 'devserver.example.com' }, 403],
      [{ origin: 'http://localhost:3000' }, 403],
      [{ host: `localhost:${api.port}` }, 200],
      [{ host: `[::1]:${api.port}` }, 200],
    ];
    for (const [headers, status] of cases) {
      assert.equal(await rawGet(api.port, '/__dev/state', headers), status, JSON.stringify(headers));
    }
  });
});

test('loopback recognition', () => {
  const addresses = [
    ['127.0.0.1', true], ['127.8.9.10', true], ['::1', true], ['::ffff:127.0.0.1', true],
    ['10.0.0.1', false], ['::ffff:192.168.1.2', false], ['1270::1', false], ['', false], [undefined, false],
  ];
  for (const [address, expected] of addresses) assert.equal(isLoopbackAddress(address), expected, String(address));
  const hosts = [
    ['localhost:8787', true], ['127.0.0.1', true], ['[::1]:80', true],
    ['127.0.0.1.attacker.example', false], ['localhost.example:8787', false], [undefined, false],
  ];
  for (const [host, expected] of hosts) assert.equal(isLoopbackHost(host), expected, String(host));
});

// fetch() will not let a caller set Host or Origin freely; node:http will.
function rawGet(port, path, headers) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path, headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
  });
}
