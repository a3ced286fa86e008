'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer, ManualTimers } = require('../testing/harness');

// The reports of a physically applied media change: idempotency of a report, the historical
// answers once a change was superseded, convergence told to both devices, and the test faults.

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';

const ack = (socket, event, payload) => socket.timeout(2000).emitWithAck(event, payload);
const next = (socket, event) => new Promise((resolve) => socket.once(event, resolve));
const heard = (socket, event, ms = 150) => new Promise((resolve) => {
  const seen = [];
  const listener = (payload) => seen.push(payload);
  socket.on(event, listener);
  setTimeout(() => { socket.off(event, listener); resolve(seen); }, ms);
});

// Ana calls Rui, Rui accepts, both hold their endpoints and Ana's switch to video is accepted.
// → what a test needs to report revision 1.
async function switchedCall(t) {
  const api = await startServer({ devControl: true, timers: new ManualTimers() });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', {
    json: { users: [{ id: ANA, username: 'ana' }, { id: RUI, username: 'rui' }] },
  });
  const [ana, rui] = seeded.body.users.map((user) => user.accessToken);
  const rest = (token, method, path, json) => api.request(method, path, { json, headers: { authorization: `Bearer ${token}` } });
  const placed = await rest(ana, 'POST', '/api/v1/calls', {
    clientCallId: `call-${crypto.randomBytes(16).toString('hex')}`, calleeUserId: RUI, kind: 'voice',
  });
  const call = (await rest(rui, 'POST', `/api/v1/calls/${placed.body.callId}/accept`)).body;
  const a = await api.connect({ token: ana });
  const r = await api.connect({ token: rui });
  const ready = [next(a, 'call:endpoint:ready'), next(r, 'call:endpoint:ready')];
  assert.equal((await ack(a, 'call:endpoint:claim', { callId: call.callId })).ok, true);
  assert.equal((await ack(r, 'call:endpoint:claim', { callId: call.callId })).ok, true);
  await Promise.all(ready);
  await switchTo(a, r, call.callId, 'video', 1);
  const operation = (fields = {}) => ({
    callId: call.callId, expectedCallRevision: call.revision, expectedMediaRevision: 1, peerGeneration: 0,
    targetMode: 'video', offerEventId: crypto.randomUUID(), answerEventId: crypto.randomUUID(),
    operationId: crypto.randomUUID(), applicationContextId: null, ...fields,
  });
  return { api, a, r, call, operation };
}

async function switchTo(requester, responder, callId, targetMode, revision) {
  assert.equal((await ack(requester, 'call:media:request', { callId, targetMode })).ok, true);
  assert.equal((await ack(responder, 'call:media:accept', { callId, expectedMediaRevision: revision })).ok, true);
}

// → the operation bound to the context the server answers for it.
async function bound(socket, operation) {
  const answer = await ack(socket, 'call:media:applied:get', operation);
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return { ...operation, applicationContextId: answer.applicationContextId };
}

test('a report under an operation id already used must repeat it exactly', async (t) => {
  const { a, operation } = await switchedCall(t);
  const report = await bound(a, operation());
  assert.equal((await ack(a, 'call:media:applied', report)).outcome, 'registered');

  const reordered = Object.fromEntries(Object.entries(report).reverse());
  const cases = [
    ['the same report again', report, 'duplicate'],
    ['the same report with its keys in another order', reordered, 'duplicate'],
    ['another offer event id', { ...report, offerEventId: crypto.randomUUID() }, 'CALL_MEDIA_APPLIED_IDEMPOTENCY_CONFLICT'],
    ['another peer generation', { ...report, peerGeneration: 1 }, 'CALL_MEDIA_APPLIED_IDEMPOTENCY_CONFLICT'],
    ['another context', { ...report, applicationContextId: crypto.randomUUID() }, 'CALL_MEDIA_APPLIED_IDEMPOTENCY_CONFLICT'],
    ['another operation id of the same device', { ...report, operationId: crypto.randomUUID() }, 'duplicate'],
  ];
  for (const [name, payload, expected] of cases) {
    const answer = await ack(a, 'call:media:applied', payload);
    assert.equal(answer.ok ? answer.outcome : answer.code, expected, name);
  }
  // A conflicting report leaves the recorded one as it was.
  const after = await ack(a, 'call:media:applied:get', report);
  assert.equal(after.receipt.operationId, report.operationId);
  assert.equal(after.convergence, 'pending');
});

test('the second report converges the change and both devices hear the applied state', async (t) => {
  const { a, r, call, operation } = await switchedCall(t);
  const first = await ack(a, 'call:media:applied', await bound(a, operation()));
  assert.deepEqual([first.outcome, first.convergence], ['registered', 'pending']);

  const atAna = next(a, 'call:media:state');
  const atRui = next(r, 'call:media:state');
  const second = await ack(r, 'call:media:applied', await bound(r, operation()));
  const applied = { callId: call.callId, mediaMode: 'video', mediaRevision: 1, appliedMediaRevision: 1, transition: null };
  assert.deepEqual([second.outcome, second.convergence, second.scope], ['registered', 'converged', 'current']);
  assert.deepEqual(second.state, applied);
  assert.deepEqual(await Promise.all([atAna, atRui]), [
    { ...applied, callRevision: call.revision }, { ...applied, callRevision: call.revision },
  ]);
  // Nothing more is announced for a report that changes nothing.
  const quiet = heard(a, 'call:media:state');
  assert.equal((await ack(a, 'call:media:applied', await bound(a, operation()))).outcome, 'alreadyConverged');
  assert.deepEqual(await quiet, []);
});

test('a superseded revision is answered as historical and never registered', async (t) => {
  const { api, a, r, call, operation } = await switchedCall(t);
  const anaReport = await bound(a, operation());
  const ruiReport = await bound(r, operation());
  assert.equal((await ack(a, 'call:media:applied', anaReport)).outcome, 'registered');
  // Rui's device never reports revision 1; the change is settled without it and the next one begins.
  assert.equal((await api.request('POST', '/__dev/calls/media/settle', { json: { callId: call.callId } })).status, 200);
  await switchTo(r, a, call.callId, 'audio', 2);

  const cases = [
    ['get of the reporter', a, 'call:media:applied:get', anaReport, ['historical', 'alreadyConverged', 'recorded', 'converged']],
    ['report of the reporter', a, 'call:media:applied', anaReport, ['historical', 'alreadyConverged', 'recorded', 'converged']],
    ['get of the silent device', r, 'call:media:applied:get', ruiReport, ['historical', 'superseded', 'absent', 'unknown']],
    ['report of the silent device', r, 'call:media:applied', ruiReport, ['historical', 'superseded', 'absent', 'unknown']],
  ];
  for (const [name, socket, event, payload, expected] of cases) {
    const answer = await ack(socket, event, payload);
    assert.deepEqual([answer.scope, answer.outcome, answer.receipt.status, answer.convergence], expected, name);
    assert.equal(answer.state.mediaRevision, 2, name);
  }
  const late = await ack(r, 'call:media:applied:get', ruiReport);
  assert.equal(late.receipt.status, 'absent', 'the historical report recorded nothing');
});

test('armed faults lose or refuse the next reports of one user, and a reset clears them', async (t) => {
  const { api, a, r, operation } = await switchedCall(t);
  const arm = (json) => api.request('POST', '/__dev/calls/media-applied-faults', { json });

  const badBodies = [
    ['no user', { action: 'drop' }],
    ['unknown action', { userId: ANA, action: 'delay' }],
    ['unknown code', { userId: ANA, action: 'refuse', code: 'NOPE' }],
    ['zero times', { userId: ANA, action: 'drop', times: 0 }],
  ];
  for (const [name, body] of badBodies) assert.equal((await arm(body)).status, 400, name);

  const armed = await arm({ userId: ANA, action: 'drop', times: 2 });
  assert.deepEqual(armed.body, { faults: [{ userId: ANA, action: 'drop', code: 'CALL_MEDIA_APPLIED_UNAVAILABLE', times: 2 }] });
  const report = await bound(a, operation());
  for (let attempt = 1; attempt <= 2; attempt += 1) {
    await assert.rejects(a.timeout(200).emitWithAck('call:media:applied', report), `drop ${attempt} is answered`);
  }
  assert.equal((await ack(a, 'call:media:applied:get', report)).receipt.status, 'absent', 'a lost report records nothing');
  assert.equal((await ack(r, 'call:media:applied', await bound(r, operation()))).outcome, 'registered',
    "the other user's reports are not touched");

  await arm({ userId: ANA, action: 'refuse', code: 'SERVICE_UNAVAILABLE' });
  assert.deepEqual(await ack(a, 'call:media:applied', report), { ok: false, code: 'SERVICE_UNAVAILABLE', error: 'Refused by the test.' });
  const registered = await ack(a, 'call:media:applied', report);
  assert.deepEqual([registered.outcome, registered.convergence], ['registered', 'converged'], 'only the armed reports fail');

  await arm({ userId: RUI, action: 'refuse' });
  await api.request('POST', '/__dev/reset');
  assert.deepEqual(api.server.calls.mediaAppliedFaults, []);
});
