'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { io: connectSocket } = require('socket.io-client');

const MAIN = path.join(__dirname, '..', 'src', 'main.js');

// Runs the real entry point as a harness would: port 0, then read the listening line.
function launch(args) {
  const child = spawn(process.execPath, [MAIN, ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const listening = new Promise((resolve, reject) => {
    let stdout = '';
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const found = /^trivalo-devserver listening on (http:\/\/127\.0\.0\.1:(\d+))$/m.exec(stdout);
      if (found) resolve({ url: found[1], port: Number(found[2]) });
    });
    exited.then(({ code }) => reject(new Error(`exited ${code} before listening: ${stderr}`)));
  });
  listening.catch(() => {}); // a test that expects an early exit never awaits it
  return { child, listening, exited, stderr: () => stderr };
}

test('main.js listens on the port it reports and stops on SIGTERM with a socket open', async () => {
  const run = launch(['--host', '127.0.0.1', '--port', '0', '--dev-control']);
  const { url, port } = await run.listening;
  assert.ok(port > 0);
  const health = await fetch(`${url}/api/v1/health`);
  assert.deepEqual(await health.json(), { status: 'ok' });

  const seeded = await fetch(`${url}/__dev/seed`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ users: [{ username: 'ana', accessToken: 'tok' }] }),
  });
  assert.equal(seeded.status, 201);
  const socket = connectSocket(url, { auth: { token: 'tok' }, transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
  const disconnected = new Promise((resolve) => socket.once('disconnect', resolve));

  run.child.kill('SIGTERM');
  assert.deepEqual(await run.exited, { code: 0, signal: null });
  await disconnected;
  assert.match(run.stderr(), /stopping \(SIGTERM\)/);
});

test('main.js with --exit-on-stdin-end stops when its parent closes stdin', async () => {
  const run = launch(['--port', '0', '--exit-on-stdin-end']);
  const { url } = await run.listening;
  assert.equal((await fetch(`${url}/__dev/state`)).status, 404);
  run.child.stdin.end();
  assert.deepEqual(await run.exited, { code: 0, signal: null });
});

test('main.js refuses bad arguments', async () => {
  for (const args of [['--port', 'abc'], ['--port', '70000'], ['--unknown']]) {
    const run = launch(args);
    const { code } = await run.exited;
    assert.equal(code, 2, args.join(' '));
    assert.match(run.stderr(), /usage:/);
  }
});

test('main.js with --seed-demo or --demo: the demo account signs in by the logged code and has its home', async () => {
  const demoContacts = ['Bia Lima', 'Caio do Futsal', 'Rui Teste'];
  const homeContacts = ['Ana Souza', 'Bia Lima', 'Bruno Alves', 'Caio do Futsal', 'Carla Dias', 'Diego Rocha',
    'Elisa Prado', 'Fábio Nunes', 'Gabi Moraes', 'Heitor Lins', 'Íris Campos', 'João Pedro', 'Rui Teste'];
  const cases = [
    ['--seed-demo', demoContacts, 0],
    ['--demo', homeContacts, 31],
  ];
  for (const [flag, contacts, conversationCount] of cases) {
    const run = launch(['--port', '0', flag]);
    const { url } = await run.listening;
    const post = async (path, body) => (await fetch(url + path, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
    })).json();
    const { challengeId } = await post('/api/v1/auth/challenges',
      { clientPlatform: 'windows', method: 'email', email: 'demo@trivalo.test', deviceKey: 'k'.repeat(43) });
    let code;
    for (let turn = 0; turn < 100 && !code; turn += 1) {
      code = /sign-in code for demo@trivalo\.test: (\d{6})/.exec(run.stderr())?.[1];
      if (!code) await new Promise((resolve) => setTimeout(resolve, 10));
    }
    const { accessToken } = await post(`/api/v1/auth/challenges/${challengeId}/verify`, { code });
    const get = async (path) => (await fetch(url + path, { headers: { authorization: `Bearer ${accessToken}` } })).json();
    assert.deepEqual((await get('/api/v1/contacts')).items.map((contact) => contact.name), contacts, flag);
    const conversations = (await get('/api/v1/conversations?scope=active')).items.length
      + (await get('/api/v1/conversations?scope=archived')).items.length;
    assert.equal(conversations, conversationCount, flag);
    assert.match(run.stderr(), /demo user Rui Teste <rui@trivalo\.test>/);
    run.child.kill('SIGTERM');
    assert.deepEqual(await run.exited, { code: 0, signal: null }, flag);
  }
});
