'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer, ManualTimers } = require('../testing/harness');

const ANA = 'a1a1a1a1a1a1a1a1a1a1a1a1';
const RUI = 'b1b1b1b1b1b1b1b1b1b1b1b1';
const STATE_KEYS = ['version', 'callId', 'callRevision', 'screenRevision', 'peerGeneration', 'status', 'share'];
const ENVELOPE_KEYS = ['version', 'callId', 'callRevision', 'screenRevision', 'peerGeneration', 'shareId', 'eventId', 'sequence', 'signal'];
const SCREEN_CODES = ['VALIDATION_ERROR', 'CALL_NOT_FOUND', 'CALL_SCREEN_STALE', 'CALL_SCREEN_BUSY', 'CALL_SCREEN_RESOLVED',
  'CALL_SCREEN_ROLE_FORBIDDEN', 'CALL_SCREEN_ENDPOINT_NOT_OWNED', 'DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER',
  'DIRECT_CONNECTION_UNAVAILABLE', 'RATE_LIMIT_EXCEEDED', 'SERVICE_UNAVAILABLE'];

const ack = (socket, event, payload) => socket.timeout(2000).emitWithAck(event, payload);
// Everything `socket` hears of `event` within `ms`.
const heard = (socket, event, ms = 150) => new Promise((resolve) => {
  const seen = [];
  const listener = (payload) => seen.push(payload);
  socket.on(event, listener);
  setTimeout(() => { socket.off(event, listener); resolve(seen); }, ms);
});
const OFFER = { type: 'offer', sdp: 'v=0\r\na=group:BUNDLE 0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n' };
const ANSWER = { type: 'answer', sdp: 'v=0\r\n' };
const CANDIDATE = { type: 'iceCandidate', candidate: 'candidate:1 1 udp 9 192.0.2.9 5000 typ relay', sdpMid: '0', sdpMLineIndex: 0 };

// A refusal in its exact wire form, with a code clients accept.
function assertRefusal(answer, code, name) {
  assert.deepEqual(Object.keys(answer).sort(), ['code', 'error', 'ok'], name);
  assert.equal(answer.ok, false, name);
  assert.equal(answer.code, code, name);
  assert.ok(SCREEN_CODES.includes(answer.code), name);
  assert.ok(typeof answer.error === 'string' && answer.error.length >= 1 && answer.error.length <= 160, name);
}

function assertState(state) {
  assert.deepEqual(Object.keys(state), STATE_KEYS);
  assert.equal(state.version, 1);
}

// Ana has called Rui, he accepted, and both hold their endpoints. `screen` makes the control
// payloads of the call as it is now: screen(event, fields) → the acknowledgement.
async function connectedCall(t) {
  const timers = new ManualTimers();
  const api = await startServer({ devControl: true, timers });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana' }, { id: RUI, username: 'rui' }] } });
  const [ana, rui] = seeded.body.users;
  const as = (user) => (method, path, json) => api.request(method, path, { json, headers: { authorization: `Bearer ${user.accessToken}` } });
  const placed = await as(ana)('POST', '/api/v1/calls', { clientCallId: `call-${crypto.randomUUID()}`, calleeUserId: RUI, kind: 'video' });
  const { callId } = placed.body;
  const accepted = await as(rui)('POST', `/api/v1/calls/${callId}/accept`);
  const a = await api.connect({ token: ana.accessToken });
  const r = await api.connect({ token: rui.accessToken });
  assert.equal((await ack(a, 'call:endpoint:claim', { callId })).ok, true);
  assert.equal((await ack(r, 'call:endpoint:claim', { callId })).ok, true);
  const context = { callId, expectedCallRevision: accepted.body.revision, peerGeneration: 0 };
  const screen = (socket, operation, fields = {}) => ack(socket, `call:screen:${operation}`, { ...context, ...fields });
  const request = (socket, expectedScreenRevision, fields = {}) => screen(socket, 'request', {
    expectedScreenRevision, requestId: crypto.randomUUID(), sourceKind: 'window', includeSystemAudio: false, ...fields,
  });
  const decide = (socket, operation, state) => screen(socket, operation, {
    expectedScreenRevision: state.screenRevision, shareId: state.share.shareId,
  });
  const dev = async (path, json = {}) => api.request('POST', `/__dev/calls/${path}`, { json: { callId, ...json } });
  return { api, timers, callId, context, a, r, ana, rui, as, screen, request, decide, dev };
}

// The call with Ana sharing and Rui watching: {…connectedCall, state} with the accepted state.
async function acceptedShare(t, fields = {}) {
  const call = await connectedCall(t);
  const offered = await call.request(call.a, 0, fields);
  const accepted = await call.decide(call.r, 'accept', offered.state);
  assert.equal(accepted.ok, true);
  const envelope = (socket, sequence, signal, extra = {}) => call.screen(socket, 'signal', {
    expectedScreenRevision: accepted.state.screenRevision, shareId: accepted.state.share.shareId,
    eventId: crypto.randomUUID(), sequence, signal, ...extra,
  });
  return { ...call, state: accepted.state, envelope };
}

test('a share goes from an invitation to watching to stopped, both hearing each state, never idle again', async (t) => {
  const { a, r, screen, request, decide, context } = await connectedCall(t);
  const first = await screen(a, 'get');
  assert.deepEqual(Object.keys(first), ['ok', 'state']);
  assertState(first.state);
  assert.deepEqual(first.state, {
    version: 1, callId: context.callId, callRevision: context.expectedCallRevision, screenRevision: 0, peerGeneration: 0, status: 'idle', share: null,
  });

  const pushedA = heard(a, 'call:screen:state');
  const pushedR = heard(r, 'call:screen:state');
  const offered = await request(a, 0, { includeSystemAudio: true });
  assert.equal(offered.ok, true);
  assertState(offered.state);
  const { share } = offered.state;
  assert.equal(offered.state.status, 'pending');
  assert.equal(offered.state.screenRevision, 1);
  assert.deepEqual(Object.keys(share), ['shareId', 'requesterUserId', 'targetUserId', 'sourceKind', 'includeSystemAudio', 'requestedAt', 'expiresAt']);
  assert.deepEqual([share.requesterUserId, share.targetUserId, share.sourceKind, share.includeSystemAudio], [ANA, RUI, 'window', true]);
  assert.match(share.shareId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.ok(Date.parse(share.expiresAt) > Date.parse(share.requestedAt));
  assert.deepEqual(await pushedA, [offered.state]);
  assert.deepEqual(await pushedR, [offered.state]);

  const accepted = await decide(r, 'accept', offered.state);
  assert.deepEqual([accepted.state.status, accepted.state.screenRevision, accepted.state.share], ['accepted', 2, share]);
  const heardStop = heard(r, 'call:screen:state');
  const stopped = await decide(a, 'stop', accepted.state);
  assert.deepEqual([stopped.state.status, stopped.state.screenRevision], ['stopped', 3]);
  assert.deepEqual(await heardStop, [stopped.state]);
  assert.deepEqual((await screen(r, 'get')).state, stopped.state, 'a finished share stays, never idle');

  // Rui shares next: a new share under a higher revision.
  const again = await request(r, 3);
  assert.deepEqual([again.state.status, again.state.screenRevision, again.state.share.requesterUserId], ['pending', 4, RUI]);
  assert.notEqual(again.state.share.shareId, share.shareId);
  const declined = await decide(a, 'decline', again.state);
  assert.deepEqual([declined.state.status, declined.state.screenRevision], ['declined', 5]);
});

test('control requests the state does not allow are refused with their code, changing nothing', async (t) => {
  const { a, r, screen, request, decide, context, callId } = await connectedCall(t);
  const pending = (await request(a, 0)).state;
  const decision = { expectedScreenRevision: pending.screenRevision, shareId: pending.share.shareId };
  const cases = [
    ['an extra key', a, 'get', { extra: 1 }, 'VALIDATION_ERROR'],
    ['a revision as a real number', a, 'get', { expectedCallRevision: 0.5 }, 'VALIDATION_ERROR'],
    ['a request id that is no id', a, 'request', { expectedScreenRevision: 1, requestId: 'r-1', sourceKind: 'window', includeSystemAudio: false }, 'VALIDATION_ERROR'],
    ['an unknown source kind', a, 'request', { expectedScreenRevision: 1, requestId: crypto.randomUUID(), sourceKind: 'tab', includeSystemAudio: false }, 'VALIDATION_ERROR'],
    ['another call', a, 'get', { callId: 'f'.repeat(24) }, 'CALL_NOT_FOUND'],
    ['an old call revision', a, 'get', { expectedCallRevision: context.expectedCallRevision - 1 }, 'CALL_SCREEN_STALE'],
    ['another peer generation', a, 'get', { peerGeneration: 1 }, 'CALL_SCREEN_STALE'],
    ['a second share while one is offered', r, 'request', { expectedScreenRevision: 1, requestId: crypto.randomUUID(), sourceKind: 'display', includeSystemAudio: false }, 'CALL_SCREEN_BUSY'],
    ['the sharer accepting', a, 'accept', decision, 'CALL_SCREEN_ROLE_FORBIDDEN'],
    ['the watcher stopping', r, 'stop', decision, 'CALL_SCREEN_ROLE_FORBIDDEN'],
    ['an old screen revision', r, 'accept', { ...decision, expectedScreenRevision: 0 }, 'CALL_SCREEN_STALE'],
    ['another share id', r, 'accept', { ...decision, shareId: crypto.randomUUID() }, 'CALL_SCREEN_STALE'],
  ];
  for (const [name, socket, operation, fields, code] of cases) assertRefusal(await screen(socket, operation, fields), code, name);
  assert.deepEqual((await screen(a, 'get')).state, pending);

  const declined = (await decide(r, 'decline', pending)).state;
  assertRefusal(await screen(r, 'accept', { ...decision, expectedScreenRevision: declined.screenRevision }), 'CALL_SCREEN_RESOLVED', 'an answered invitation');
  assertRefusal(await request(a, 1), 'CALL_SCREEN_STALE', 'a request from an old screen revision');

  // A connection that holds no endpoint may read but not share or accept.
  assert.deepEqual(await ack(a, 'call:endpoint:release', { callId }), { ok: true });
  assert.equal((await screen(a, 'get')).ok, true);
  assertRefusal(await request(a, declined.screenRevision), 'CALL_SCREEN_ENDPOINT_NOT_OWNED', 'a request without the endpoint');
});

test('a repeated request or decision after a lost acknowledgement is answered with what it made', async (t) => {
  const { a, r, screen, decide, api } = await connectedCall(t);
  const fields = { expectedScreenRevision: 0, requestId: crypto.randomUUID(), sourceKind: 'display', includeSystemAudio: false };
  assert.equal((await api.request('POST', '/__dev/calls/silence', { json: { event: 'call:screen:request' } })).status, 200);
  const context = pick(await screen(a, 'get'));
  await assert.rejects(a.timeout(300).emitWithAck('call:screen:request', { ...context, ...fields }));
  const made = (await screen(a, 'get')).state;
  assert.equal(made.status, 'pending');
  assert.deepEqual((await screen(a, 'request', fields)).state, made, 'the same request id makes no second share');

  const accepted = (await decide(r, 'accept', made)).state;
  assert.deepEqual((await decide(r, 'accept', made)).state, accepted, 'the same acceptance again');
  assertRefusal(await decide(r, 'decline', made), 'CALL_SCREEN_RESOLVED', 'another answer to it');
});

// The context fields of a state read, as a control payload begins.
function pick(answer) {
  return { callId: answer.state.callId, expectedCallRevision: answer.state.callRevision, peerGeneration: answer.state.peerGeneration };
}

test('an invitation expires on its timer or by the control, and then only its sharer may stop it', async (t) => {
  const { a, r, timers, request, decide, screen, dev, api } = await connectedCall(t);
  assert.equal((await api.request('POST', '/__dev/calls/settings', { json: { screenInviteMs: 5000 } })).status, 200);
  const pending = (await request(a, 0)).state;
  assert.equal(Date.parse(pending.share.expiresAt) - Date.parse(pending.share.requestedAt), 5000);
  const pushed = heard(r, 'call:screen:state');
  timers.advance(4999);
  assert.equal((await screen(r, 'get')).state.status, 'pending');
  timers.advance(1);
  const expired = (await pushed).find((state) => state.status === 'expired');
  assert.deepEqual([expired.status, expired.screenRevision, expired.share], ['expired', 2, pending.share]);
  assertRefusal(await decide(r, 'accept', expired), 'CALL_SCREEN_RESOLVED', 'accepting an expired invitation');
  assert.equal((await decide(a, 'stop', expired)).state.status, 'stopped');

  const next = (await request(a, 3)).state;
  const bothHear = [heard(a, 'call:screen:state'), heard(r, 'call:screen:state')];
  const forced = await dev('screen/expire');
  assert.equal(forced.status, 200);
  assert.deepEqual([forced.body.state.status, forced.body.state.screenRevision, forced.body.state.share.shareId], ['expired', 5, next.share.shareId]);
  for (const seen of await Promise.all(bothHear)) {
    assert.deepEqual(seen.filter((state) => state.screenRevision > next.screenRevision), [forced.body.state]);
  }
  assert.equal((await dev('screen/expire')).status, 409, 'nothing left to expire');
  timers.advance(60000);
  assert.equal((await screen(a, 'get')).state.screenRevision, 5, 'the old timer changes nothing');
});

test('a new peer generation or the end of the call invalidates a live share under the new binding', async (t) => {
  const { a, r, request, screen, context, as, ana, callId, state, envelope } = await acceptedShare(t);
  const pushed = heard(r, 'call:screen:state');
  assert.equal((await ack(a, 'call:signal:generation:advance', { callId, expectedPeerGeneration: 0 })).peerGeneration, 1);
  const [invalidated] = await pushed;
  assert.deepEqual([invalidated.status, invalidated.peerGeneration, invalidated.screenRevision, invalidated.share], ['invalidated', 1, state.screenRevision + 1, state.share]);
  assertRefusal(await screen(a, 'get'), 'CALL_SCREEN_STALE', 'the old generation');
  assertRefusal(await envelope(a, 1, OFFER), 'CALL_SCREEN_STALE', 'a signal of the old generation');

  const renewed = (await ack(a, 'call:screen:get', { ...context, peerGeneration: 1 })).state;
  assert.deepEqual(renewed, invalidated);
  const next = await request(a, renewed.screenRevision, { peerGeneration: 1 });
  assert.equal(next.state.status, 'pending');
  const ended = heard(a, 'call:screen:state');
  assert.equal((await as(ana)('POST', `/api/v1/calls/${callId}/end`)).status, 200);
  const [last] = await ended;
  assert.deepEqual([last.status, last.callRevision > context.expectedCallRevision], ['invalidated', true]);
});

test('screen signals are relayed as nine-key envelopes and acknowledged with their id and sequence', async (t) => {
  const { a, r, state, envelope, context } = await acceptedShare(t);
  const atRui = heard(r, 'call:screen:signal');
  const eventId = crypto.randomUUID().toUpperCase();
  const sent = await envelope(a, 1, { sdp: OFFER.sdp, type: 'offer' }, { eventId });
  assert.deepEqual(sent, { ok: true, eventId, sequence: 1 });
  const [relayed] = await atRui;
  assert.deepEqual(Object.keys(relayed), ENVELOPE_KEYS);
  assert.deepEqual(relayed, {
    version: 1, callId: context.callId, callRevision: context.expectedCallRevision, screenRevision: state.screenRevision,
    peerGeneration: 0, shareId: state.share.shareId, eventId, sequence: 1, signal: OFFER,
  });
  assert.deepEqual(Object.keys(relayed.signal), ['type', 'sdp'], 'the signal in its own key order');

  // Each side numbers its own envelopes; a redelivery is acknowledged once more, not relayed.
  const atAna = heard(a, 'call:screen:signal');
  const answerId = crypto.randomUUID();
  assert.equal((await envelope(r, 1, ANSWER, { eventId: answerId })).ok, true);
  assert.deepEqual(await envelope(r, 1, ANSWER, { eventId: answerId }), { ok: true, eventId: answerId, sequence: 1 });
  assert.equal((await envelope(r, 2, CANDIDATE)).ok, true);
  assert.deepEqual((await atAna).map((event) => [event.sequence, event.signal.type]), [[1, 'answer'], [2, 'iceCandidate']]);

  const refusals = [
    ['a gap', a, 3, CANDIDATE, {}, 'VALIDATION_ERROR'],
    ['the same number with other content', a, 1, { type: 'iceEnd' }, {}, 'VALIDATION_ERROR'],
    ['sequence 257', a, 257, CANDIDATE, {}, 'VALIDATION_ERROR'],
    ['sequence 0', a, 0, CANDIDATE, {}, 'VALIDATION_ERROR'],
    ['an event id that is no id', a, 2, CANDIDATE, { eventId: 'e-1' }, 'VALIDATION_ERROR'],
    ['an sdp of 65,537 characters', a, 2, { type: 'offer', sdp: 'x'.repeat(65537) }, {}, 'VALIDATION_ERROR'],
    ['a candidate without sdpMid', a, 2, { type: 'iceCandidate', candidate: 'c', sdpMLineIndex: 0 }, {}, 'VALIDATION_ERROR'],
    ['sdpMLineIndex 65,536', a, 2, { ...CANDIDATE, sdpMLineIndex: 65536 }, {}, 'VALIDATION_ERROR'],
    ['an iceEnd with a second key', a, 2, { type: 'iceEnd', sdp: 'v=0' }, {}, 'VALIDATION_ERROR'],
    ['a call signal\'s peerGeneration key', a, 2, { type: 'iceEnd', peerGeneration: 0 }, {}, 'VALIDATION_ERROR'],
    ['an answer from the sharer', a, 2, ANSWER, {}, 'CALL_SCREEN_ROLE_FORBIDDEN'],
    ['an offer from the watcher', r, 3, OFFER, {}, 'CALL_SCREEN_ROLE_FORBIDDEN'],
    ['an old screen revision', a, 2, CANDIDATE, { expectedScreenRevision: state.screenRevision - 1 }, 'CALL_SCREEN_STALE'],
    ['another share', a, 2, CANDIDATE, { shareId: crypto.randomUUID() }, 'CALL_SCREEN_STALE'],
  ];
  for (const [name, socket, sequence, signal, extra, code] of refusals) {
    assertRefusal(await envelope(socket, sequence, signal, extra), code, name);
  }
  // Limits just inside pass, and a refused envelope did not use up its number.
  assert.equal((await envelope(a, 2, { type: 'iceCandidate', candidate: 'c'.repeat(4096), sdpMid: null, sdpMLineIndex: null })).ok, true);
  assert.equal((await envelope(a, 3, { type: 'answer', sdp: 'x'.repeat(65536) }, {})).code, 'CALL_SCREEN_ROLE_FORBIDDEN');
  assert.equal((await envelope(a, 3, { type: 'offer', sdp: 'x'.repeat(65536) })).ok, true);
});

test('an invitation carries no signals, and the relay controls hold, repeat and silence screen signals', async (t) => {
  const { a, r, request, screen, dev, api } = await connectedCall(t);
  const pending = (await request(a, 0)).state;
  const early = await screen(a, 'signal', {
    expectedScreenRevision: pending.screenRevision, shareId: pending.share.shareId, eventId: crypto.randomUUID(), sequence: 1, signal: OFFER,
  });
  assertRefusal(early, 'CALL_SCREEN_RESOLVED', 'a signal before the watcher accepted');

  const accepted = (await screen(r, 'accept', { expectedScreenRevision: pending.screenRevision, shareId: pending.share.shareId })).state;
  const send = (sequence, signal) => screen(a, 'signal', {
    expectedScreenRevision: accepted.screenRevision, shareId: accepted.share.shareId, eventId: crypto.randomUUID(), sequence, signal,
  });
  await dev('signals/hold');
  let atRui = heard(r, 'call:screen:signal');
  assert.equal((await send(1, OFFER)).ok, true);
  assert.equal((await send(2, CANDIDATE)).ok, true);
  assert.deepEqual(await atRui, []);
  atRui = heard(r, 'call:screen:signal');
  const released = await dev('signals/release', { order: [2, 1] });
  assert.deepEqual(released.body.released.map((entry) => entry.status), ['relayed', 'relayed']);
  assert.deepEqual((await atRui).map((event) => event.sequence), [2, 1]);

  // A fault armed for the call's own signals leaves screen signals alone.
  await dev('signals/duplicate', { channel: 'call' });
  await dev('signals/duplicate', { channel: 'screen', type: 'iceEnd' });
  assert.equal((await dev('signals/duplicate', { channel: 'both' })).status, 400);
  atRui = heard(r, 'call:screen:signal');
  await send(3, CANDIDATE);
  await send(4, { type: 'iceEnd' });
  const events = await atRui;
  assert.deepEqual(events.map((event) => event.sequence), [3, 4, 4]);
  assert.deepEqual(events[1], events[2]);

  const calls = (await api.request('GET', '/__dev/calls')).body.calls[0];
  assert.deepEqual(calls.screen, (await screen(a, 'get')).state);
  assert.deepEqual(calls.signalLog.map((entry) => [entry.channel, entry.sequence, entry.type, entry.candidateType]),
    [['screen', 1, 'offer', null], ['screen', 2, 'iceCandidate', 'relay'], ['screen', 3, 'iceCandidate', 'relay'], ['screen', 4, 'iceEnd', null]]);
  assert.ok(!JSON.stringify(calls).includes('192.0.2.9'), 'the log keeps no candidate text');

  assert.equal((await api.request('POST', '/__dev/calls/silence', { json: { event: 'call:screen:signal' } })).status, 200);
  atRui = heard(r, 'call:screen:signal', 400);
  await assert.rejects(a.timeout(300).emitWithAck('call:screen:signal', {
    callId: accepted.callId, expectedCallRevision: accepted.callRevision, peerGeneration: 0,
    expectedScreenRevision: accepted.screenRevision, shareId: accepted.share.shareId, eventId: crypto.randomUUID(), sequence: 5, signal: { type: 'iceEnd' },
  }));
  assert.equal((await atRui).length, 1, 'a silenced signal is relayed all the same');
});

test('a raw payload reaches the connection holding the endpoint as it is, and no other', async (t) => {
  const { a, r, dev, callId, api, rui } = await connectedCall(t);
  const other = await api.connect({ token: rui.accessToken });
  const cases = [
    ['call:screen:state', { version: 1.5, extra: true }],
    ['call:screen:state', ['not', 'a', 'map']],
    ['call:screen:signal', null],
    ['call:screen:signal', 'text'],
  ];
  for (const [event, payload] of cases) {
    const atRui = heard(r, event);
    const elsewhere = [heard(other, event), heard(a, event)];
    assert.deepEqual((await dev('screen/inject', { userId: RUI, event, payload })).body, { delivered: 1 });
    assert.deepEqual(await atRui, [payload], `${event} ${JSON.stringify(payload)}`);
    for (const seen of await Promise.all(elsewhere)) assert.deepEqual(seen, [], 'only the endpoint hears it');
  }
  const refused = [
    [{ userId: RUI, event: 'call:signal', payload: {} }, 400],
    [{ userId: RUI, event: 'call:screen:state' }, 400],
    [{ event: 'call:screen:state', payload: {} }, 400],
    [{ userId: 'c1c1c1c1c1c1c1c1c1c1c1c1', event: 'call:screen:state', payload: {} }, 404],
  ];
  for (const [body, status] of refused) assert.equal((await dev('screen/inject', body)).status, status, JSON.stringify(body));
  assert.deepEqual(await ack(r, 'call:endpoint:release', { callId }), { ok: true });
  assert.equal((await dev('screen/inject', { userId: RUI, event: 'call:screen:state', payload: {} })).status, 404, 'a lease given back');
});
