'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer, ManualTimers } = require('../testing/harness');

const ANA = 'a2a2a2a2a2a2a2a2a2a2a2a2';
const RUI = 'b2b2b2b2b2b2b2b2b2b2b2b2';

const ack = (socket, event, payload, ms = 2000) => socket.timeout(ms).emitWithAck(event, payload);
// Everything `socket` hears of `event` within `ms`.
const heard = (socket, event, ms = 150) => new Promise((resolve) => {
  const seen = [];
  const listener = (payload) => seen.push(payload);
  socket.on(event, listener);
  setTimeout(() => { socket.off(event, listener); resolve(seen); }, ms);
});

// Ana has called Rui by voice, he accepted, and both hold their endpoints. `media(socket, type,
// fields)` sends a media offer or answer (revision 1, generation 0 unless said) under a new event
// id unless one is given; → {eventId, signal, answer}.
async function voiceCall(t) {
  const api = await startServer({ devControl: true, timers: new ManualTimers() });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana' }, { id: RUI, username: 'rui' }] } });
  const [ana, rui] = seeded.body.users;
  const as = (user) => (method, path, json) => api.request(method, path, { json, headers: { authorization: `Bearer ${user.accessToken}` } });
  const placed = await as(ana)('POST', '/api/v1/calls', { clientCallId: `call-${crypto.randomUUID()}`, calleeUserId: RUI, kind: 'voice' });
  const { callId } = placed.body;
  assert.equal((await as(rui)('POST', `/api/v1/calls/${callId}/accept`)).status, 200);
  const a = await api.connect({ token: ana.accessToken });
  const r = await api.connect({ token: rui.accessToken });
  assert.equal((await ack(a, 'call:endpoint:claim', { callId })).ok, true);
  assert.equal((await ack(r, 'call:endpoint:claim', { callId })).ok, true);
  const media = async (socket, type, { eventId = crypto.randomUUID(), ms, ...fields } = {}) => {
    const signal = { type, peerGeneration: 0, mediaRevision: 1, sdp: `v=0\r\ns=${type}\r\n`, ...fields };
    return { eventId, signal, answer: await ack(socket, 'call:signal', { callId, eventId, signal }, ms) };
  };
  const control = (path, json) => api.request('POST', path, { json });
  const log = async () => {
    const state = await api.request('GET', '/__dev/state');
    return state.body.collections.direct_calls.find((call) => call.id === callId).signalLog;
  };
  // Ana asks for a mode and Rui answers.
  const change = async (targetMode, decision = 'call:media:accept') => {
    const asked = await ack(a, 'call:media:request', { callId, targetMode });
    assert.equal(asked.ok, true, JSON.stringify(asked));
    return ack(r, decision, { callId, expectedMediaRevision: asked.state.mediaRevision });
  };
  const advance = async (expectedPeerGeneration) => {
    const advanced = await ack(a, 'call:signal:generation:advance', { callId, expectedPeerGeneration });
    assert.equal(advanced.ok, true);
    return advanced.peerGeneration;
  };
  return { api, callId, a, r, media, control, log, change, advance };
}

test('a media offer and answer belong to the accepted change, at its revision and generation, in that order', async (t) => {
  const { callId, a, r, media, advance } = await voiceCall(t);
  const code = async (socket, type, fields) => (await media(socket, type, fields)).answer.code;

  assert.equal(await code(a, 'offer'), 'CALL_MEDIA_NEGOTIATION_MISSING', 'no change asked for');
  assert.equal((await ack(a, 'call:media:request', { callId, targetMode: 'video' })).ok, true);
  assert.equal(await code(a, 'offer'), 'CALL_MEDIA_NEGOTIATION_MISSING', 'a change not accepted yet');
  assert.equal((await ack(r, 'call:media:accept', { callId, expectedMediaRevision: 1 })).ok, true);

  const refusals = [
    ['an offer of the callee', r, 'offer', {}, 'CALL_SIGNAL_ROLE_FORBIDDEN'],
    ['an answer of the caller', a, 'answer', {}, 'CALL_SIGNAL_ROLE_FORBIDDEN'],
    ['an answer before any offer', r, 'answer', {}, 'CALL_MEDIA_NEGOTIATION_ORDER_INVALID'],
    ['another media revision', a, 'offer', { mediaRevision: 2 }, 'CALL_MEDIA_REVISION_CONFLICT'],
    ['another peer generation', a, 'offer', { peerGeneration: 1 }, 'CALL_SIGNAL_GENERATION_CONFLICT'],
    ['an event id with braces', a, 'offer', { eventId: `{${crypto.randomUUID()}}` }, 'VALIDATION_ERROR'],
    ['an event id of another variant', a, 'offer', { eventId: '123e4567-e89b-42d3-c456-426614174000' }, 'VALIDATION_ERROR'],
    ['no media revision', a, 'offer', { mediaRevision: undefined }, 'VALIDATION_ERROR'],
  ];
  for (const [name, socket, type, fields, expected] of refusals) {
    const { answer } = await media(socket, type, fields);
    assert.deepEqual(Object.keys(answer), ['ok', 'code', 'error'], name);
    assert.equal(answer.code, expected, name);
  }
  const quietRui = heard(r, 'call:signal');
  const unnamed = await ack(a, 'call:signal', { callId, signal: { type: 'offer', peerGeneration: 0, mediaRevision: 1, sdp: 'v=0\r\n' } });
  assert.equal(unnamed.code, 'VALIDATION_ERROR', 'a media revision needs the sender\'s event id');
  assert.deepEqual(await quietRui, []);

  // The offer of generation 0 is answered only at generation 0: once the generation moves on, the
  // old answer is late and a new one needs the new generation's offer.
  const atRui = heard(r, 'call:signal');
  const offer = await media(a, 'offer');
  assert.deepEqual(offer.answer, { ok: true, eventId: offer.eventId, peerGeneration: 0, mediaRevision: 1 });
  assert.deepEqual((await atRui).map((event) => [event.eventId, event.signal]), [[offer.eventId, offer.signal]]);
  assert.equal(await advance(0), 1);
  assert.equal(await code(r, 'answer'), 'CALL_SIGNAL_GENERATION_CONFLICT');
  assert.equal(await code(r, 'answer', { peerGeneration: 1 }), 'CALL_MEDIA_NEGOTIATION_ORDER_INVALID');
  const renewed = await media(a, 'offer', { peerGeneration: 1 });
  assert.equal(renewed.answer.ok, true);
  const atAna = heard(a, 'call:signal');
  const answered = await media(r, 'answer', { peerGeneration: 1 });
  assert.deepEqual(answered.answer, { ok: true, eventId: answered.eventId, peerGeneration: 1, mediaRevision: 1 });
  assert.deepEqual((await atAna).map((event) => event.eventId), [answered.eventId], 'relayed under the event id acknowledged');

  // A repeat is answered alike without a second relay; the same id naming anything else conflicts.
  const quiet = heard(a, 'call:signal');
  assert.deepEqual((await media(r, 'answer', { eventId: answered.eventId, peerGeneration: 1 })).answer, answered.answer);
  assert.deepEqual(await quiet, []);
  const conflicts = [
    ['another description', r, 'answer', { eventId: answered.eventId, peerGeneration: 1, sdp: 'v=0\r\ns=other\r\n' }],
    ['the other participant', a, 'offer', { eventId: answered.eventId, peerGeneration: 1, sdp: answered.signal.sdp }],
  ];
  for (const [name, socket, type, fields] of conflicts) {
    assert.equal(await code(socket, type, fields), 'CALL_MEDIA_NEGOTIATION_CONFLICT', name);
  }

});

test('a settled change takes no media signal, answers its repeats as before and lets the next change start', async (t) => {
  const { api, callId, a, r, media, control, change } = await voiceCall(t);
  assert.equal((await control('/__dev/calls/media/settle', { callId })).status, 409, 'nothing accepted yet');
  await change('video');
  const offer = await media(a, 'offer');
  const answer = await media(r, 'answer');
  assert.equal(answer.answer.ok, true);

  const atAna = heard(a, 'call:media:state');
  const atRui = heard(r, 'call:media:state');
  const settled = await control('/__dev/calls/media/settle', { callId });
  assert.equal(settled.status, 200);
  const state = { callId, mediaMode: 'video', mediaRevision: 1, appliedMediaRevision: 1, transition: null };
  assert.deepEqual(settled.body, { state });
  const callRevision = api.server.calls.calls().get(callId).revision;
  assert.deepEqual(await atAna, [{ ...state, callRevision }]);
  assert.deepEqual(await atRui, [{ ...state, callRevision }]);
  assert.equal((await control('/__dev/calls/media/settle', { callId })).status, 409, 'settled once');
  // A device that reports the change later learns that it has converged.
  const report = await ack(a, 'call:media:applied:get', {
    callId, expectedCallRevision: callRevision, expectedMediaRevision: 1, peerGeneration: 0, targetMode: 'video',
    offerEventId: offer.eventId, answerEventId: answer.eventId, operationId: crypto.randomUUID(), applicationContextId: null,
  });
  assert.deepEqual([report.scope, report.outcome, report.convergence], ['current', 'alreadyConverged', 'converged']);
  assert.equal((await control('/__dev/calls/media/settle', { callId: 'f'.repeat(24) })).status, 409);

  assert.equal((await media(a, 'offer')).answer.code, 'CALL_MEDIA_NEGOTIATION_MISSING');
  assert.deepEqual((await media(a, 'offer', { eventId: offer.eventId })).answer, offer.answer);

  // The way back, and a declined change after it that leaves nothing to negotiate.
  await change('audio');
  assert.equal((await media(a, 'offer', { mediaRevision: 1 })).answer.code, 'CALL_MEDIA_REVISION_CONFLICT');
  assert.equal((await media(a, 'offer', { mediaRevision: 2 })).answer.ok, true);
  assert.equal((await control('/__dev/calls/media/settle', { callId })).body.state.appliedMediaRevision, 2);
  assert.equal((await change('video', 'call:media:decline')).ok, true);
  assert.equal((await media(a, 'offer', { mediaRevision: 3 })).answer.code, 'CALL_MEDIA_NEGOTIATION_MISSING');
});

test('armed faults drop the relay, leave out the acknowledgement or refuse the next media signals of one user and kind', async (t) => {
  const { a, r, media, control, log, change, advance } = await voiceCall(t);
  await change('video');
  const arm = (json) => control('/__dev/calls/signal-faults', json);
  let generation = 0;

  // For each fault a fresh offer at a new generation, then Rui's answer with the fault armed,
  // then the same answer again.
  const cases = [
    // action, what Ana hears of the first answer, its acknowledgement, what she hears of the repeat
    ['drop-relay', 0, 'ok', 0, 'dropped'],
    ['no-ack', 1, 'none', 0, 'relayed'],
    ['refuse', 0, 'SERVICE_UNAVAILABLE', 1, null],
  ];
  for (const [action, firstRelays, firstAck, repeatRelays, logged] of cases) {
    generation = await advance(generation);
    assert.equal((await media(a, 'offer', { peerGeneration: generation })).answer.ok, true, action);
    assert.equal((await arm({ userId: RUI, kind: 'answer', action })).status, 200, action);
    const eventId = crypto.randomUUID();
    let atAna = heard(a, 'call:signal');
    if (firstAck === 'none') {
      await assert.rejects(media(r, 'answer', { eventId, peerGeneration: generation, ms: 200 }), action);
    } else {
      const { answer } = await media(r, 'answer', { eventId, peerGeneration: generation });
      assert.equal(firstAck === 'ok' ? answer.ok : answer.code, firstAck === 'ok' ? true : firstAck, action);
    }
    assert.equal((await atAna).length, firstRelays, `${action}: the first answer`);
    atAna = heard(a, 'call:signal');
    const repeat = await media(r, 'answer', { eventId, peerGeneration: generation });
    assert.deepEqual(repeat.answer, { ok: true, eventId, peerGeneration: generation, mediaRevision: 1 }, `${action}: the repeat`);
    assert.equal((await atAna).length, repeatRelays, `${action}: the repeat`);
    const statuses = (await log()).filter((entry) => entry.eventId === eventId).map((entry) => entry.status);
    assert.deepEqual(statuses, logged ? [logged] : ['relayed'], action);
  }

  // `times` signals of that user and kind only: Ana's offers and Rui's third answer pass.
  generation = await advance(generation);
  assert.deepEqual((await arm({ userId: RUI, kind: 'answer', action: 'refuse', times: 2 })).body,
    { faults: [{ userId: RUI, kind: 'answer', action: 'refuse', times: 2 }] });
  await arm({ userId: ANA, kind: 'answer', action: 'refuse' });
  assert.equal((await media(a, 'offer', { peerGeneration: generation })).answer.ok, true, "a fault of Ana's answers spares her offers");
  const codes = [];
  for (let i = 0; i < 3; i += 1) codes.push((await media(r, 'answer', { peerGeneration: generation })).answer.code ?? 'ok');
  assert.deepEqual(codes, ['SERVICE_UNAVAILABLE', 'SERVICE_UNAVAILABLE', 'ok']);

  const refusals = [
    ['no user', { kind: 'answer', action: 'refuse' }],
    ['a kind that is no media signal', { userId: RUI, kind: 'iceCandidate', action: 'refuse' }],
    ['an unknown action', { userId: RUI, kind: 'answer', action: 'delay' }],
    ['no times', { userId: RUI, kind: 'answer', action: 'refuse', times: 0 }],
  ];
  for (const [name, body] of refusals) assert.equal((await arm(body)).status, 400, name);
  await control('/__dev/reset');
  assert.deepEqual((await arm({ userId: RUI, kind: 'offer', action: 'no-ack' })).body.faults.length, 1, 'a reset forgot the rest');
});
