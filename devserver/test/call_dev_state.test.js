'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startServer, ManualTimers } = require('../testing/harness');

const MAIN = path.join(__dirname, '..', 'src', 'main.js');
const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';

const ack = (socket, event, payload) => socket.timeout(2000).emitWithAck(event, payload);
const next = (socket, event) => new Promise((resolve) => socket.once(event, resolve));
const clientCallId = () => `call-${crypto.randomBytes(16).toString('hex')}`;

async function seedPair(api) {
  const seeded = await api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana' }, { id: RUI, username: 'rui' }] } });
  const [ana, rui] = seeded.body.users;
  const rest = (user) => (method, route) => api.request(method, route, {
    json: method === 'POST' ? {} : undefined, headers: { authorization: `Bearer ${user.accessToken}` },
  });
  return { ana: { ...user(ana), rest: rest(ana) }, rui: { ...user(rui), rest: rest(rui) } };
  function user(record) { return { token: record.accessToken, sessionId: record.sessionId }; }
}

// Ana calls Rui by video, Rui accepts, both claim the endpoint; → the call id and both sockets.
async function heldCall(api, { ana, rui }) {
  const placed = await api.request('POST', '/api/v1/calls', {
    json: { clientCallId: clientCallId(), calleeUserId: RUI, kind: 'video' }, headers: { authorization: `Bearer ${ana.token}` },
  });
  const { callId } = placed.body;
  assert.equal((await rui.rest('POST', `/api/v1/calls/${callId}/accept`)).status, 200);
  const a = await api.connect({ token: ana.token });
  const r = await api.connect({ token: rui.token });
  const ready = [next(a, 'call:endpoint:ready'), next(r, 'call:endpoint:ready')];
  assert.equal((await ack(a, 'call:endpoint:claim', { callId })).ok, true);
  assert.equal((await ack(r, 'call:endpoint:claim', { callId })).ok, true);
  await Promise.all(ready);
  return { callId, a, r };
}

const callState = async (api, callId) => (await api.request('GET', '/__dev/state')).body.calls.calls.find((c) => c.callId === callId);

test('the state shows each call\'s leases, peer generation and recovery requests as they move', async (t) => {
  const timers = new ManualTimers();
  const api = await startServer({ devControl: true, timers });
  t.after(() => api.stop());
  const pair = await seedPair(api);
  const { callId, a, r } = await heldCall(api, pair);

  let call = await callState(api, callId);
  assert.equal(call.status, 'accepted');
  assert.equal(call.kind, 'video');
  assert.equal(call.peerGeneration, 0);
  assert.deepEqual(call.leases.map((lease) => lease.userId).sort(), [ANA, RUI]);
  assert.deepEqual(call.leases.find((lease) => lease.userId === ANA).sessionId, pair.ana.sessionId);
  assert.deepEqual(call.recoveryRequests, []);

  // The callee asks for a recovery; the caller answers it with a new generation.
  assert.equal((await ack(r, 'call:signal:recovery:request', { callId, expectedPeerGeneration: 0 })).ok, true);
  call = await callState(api, callId);
  assert.deepEqual(call.recoveryRequest, { callRevision: call.revision, peerGeneration: 0 });
  assert.deepEqual(call.recoveryRequests.map(({ byUserId, peerGeneration }) => ({ byUserId, peerGeneration })),
    [{ byUserId: RUI, peerGeneration: 0 }]);
  assert.deepEqual(await ack(a, 'call:signal:generation:advance', { callId, expectedPeerGeneration: 0 }), { ok: true, peerGeneration: 1 });
  call = await callState(api, callId);
  assert.equal(call.peerGeneration, 1);
  assert.equal(call.recoveryRequest, null, 'answered by the new generation');
  assert.equal(call.recoveryRequests.length, 1, 'the log keeps the answered request');

  // A lease given back, then one that ran out on the server's clock, are both gone.
  assert.equal((await ack(r, 'call:endpoint:release', { callId })).ok, true);
  assert.deepEqual((await callState(api, callId)).leases.map((lease) => lease.userId), [ANA]);
  timers.advance(60000);
  assert.deepEqual((await callState(api, callId)).leases, []);

  assert.equal((await pair.ana.rest('POST', `/api/v1/calls/${callId}/end`)).status, 200);
  assert.equal((await callState(api, callId)).status, 'ended');
});

test('an ended call holds no lease in the state', async (t) => {
  const api = await startServer({ devControl: true, timers: new ManualTimers() });
  t.after(() => api.stop());
  const pair = await seedPair(api);
  const { callId } = await heldCall(api, pair);
  assert.equal((await callState(api, callId)).leases.length, 2);
  assert.equal((await pair.ana.rest('POST', `/api/v1/calls/${callId}/end`)).status, 200);
  const call = await callState(api, callId);
  assert.equal(call.status, 'ended');
  assert.deepEqual(call.leases, []);
});

// The real entry point, with its stdout's listening line; → {url, child, exited, stderr}.
async function launch(args, env = {}) {
  const child = spawn(process.execPath, [MAIN, '--port', '0', ...args], {
    stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, ...env },
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const url = await new Promise((resolve, reject) => {
    let stdout = '';
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const found = /^trivalo-devserver listening on (\S+)$/m.exec(stdout);
      if (found) resolve(found[1]);
    });
    exited.then((code) => reject(Object.assign(new Error(`exited ${code}`), { code, stderr: () => stderr })));
  });
  return { url, child, exited, stderr: () => stderr };
}

test('main.js takes the relay\'s URLs and secret file at start and never shows the secret', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-turn-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const secret = crypto.randomBytes(24).toString('hex');
  const secretFile = path.join(dir, 'secret');
  // Written as a shell would, with a final newline that must not become part of the secret.
  fs.writeFileSync(secretFile, `${secret}\n`, { mode: 0o600 });
  const urls = ['turn:10.77.0.1:3478?transport=udp', 'turn:10.77.0.1:3478?transport=tcp'];
  const run = await launch(['--dev-control', '--turn-urls', urls.join(','), '--turn-secret-file', secretFile],
    { TRIVALO_DEVSERVER_TURN_SECRET: 'ignored-environment-secret' });
  t.after(() => run.child.kill('SIGKILL'));

  const stateText = await (await fetch(`${run.url}/__dev/state`)).text();
  assert.deepEqual(JSON.parse(stateText).calls.turn, { urls, ttlSeconds: 600, secretConfigured: true });
  assert.equal(stateText.includes(secret), false, 'the secret stays out of the state');

  // The credentials of a held call are an HMAC under the file's secret, without its newline.
  const api = {
    request: async (method, route, { json, headers = {} } = {}) => {
      const response = await fetch(run.url + route, {
        method, headers: { 'content-type': 'application/json', ...headers }, body: json === undefined ? undefined : JSON.stringify(json),
      });
      const text = await response.text();
      return { status: response.status, body: text ? JSON.parse(text) : undefined };
    },
    connect: (auth) => {
      const { io } = require('socket.io-client');
      const socket = io(run.url, { auth, transports: ['websocket'], reconnection: false, forceNew: true });
      t.after(() => socket.close());
      return new Promise((resolve, reject) => { socket.once('connect', () => resolve(socket)); socket.once('connect_error', reject); });
    },
  };
  const pair = await seedPair(api);
  const { callId, a } = await heldCall(api, pair);
  const answer = await ack(a, 'call:turn:credentials', { callId });
  assert.deepEqual(answer.urls, urls);
  assert.equal(answer.credential, crypto.createHmac('sha1', secret).update(answer.username).digest('base64'));
  assert.equal(run.stderr().includes(secret), false);
});

test('main.js refuses a relay it cannot use', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-turn-'));
  const empty = path.join(dir, 'empty');
  fs.writeFileSync(empty, '\n');
  try {
    for (const [args, said] of [
      [['--turn-secret-file', empty], /--turn-secret-file is empty/],
      [['--turn-secret-file', path.join(dir, 'missing')], /cannot read --turn-secret-file: ENOENT/],
      [['--turn-urls', ' , '], /bad TURN URLs/],
      [['--turn-urls', 'http://10.77.0.1:3478'], /bad TURN URLs/],
    ]) {
      const failure = await launch(args).then(() => assert.fail(`${args.join(' ')} started`), (error) => error);
      assert.equal(failure.code, 2, args.join(' '));
      assert.match(failure.stderr(), said);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
