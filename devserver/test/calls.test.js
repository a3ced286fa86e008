'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer, ManualTimers } = require('../testing/harness');
const { SECOND_USER } = require('../src/demo');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';
const EVA = 'c0c0c0c0c0c0c0c0c0c0c0c0';
const MS_STAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const RECORD_KEYS = ['callId', 'callerUserId', 'calleeUserId', 'kind', 'status', 'revision', 'createdAt', 'ringingAt',
  'ringExpiresAt', 'deviceScoped', 'acceptedAt', 'declinedAt', 'cancelledAt', 'missedAt', 'endedAt', 'endedByUserId'];

const ack = (socket, event, payload) => socket.timeout(2000).emitWithAck(event, payload);
const next = (socket, event) => new Promise((resolve) => socket.once(event, resolve));
// Everything `socket` hears of `event` within `ms`.
const heard = (socket, event, ms = 150) => new Promise((resolve) => {
  const seen = [];
  const listener = (payload) => seen.push(payload);
  socket.on(event, listener);
  setTimeout(() => { socket.off(event, listener); resolve(seen); }, ms);
});
const clientCallId = () => `call-${crypto.randomBytes(16).toString('hex')}`;

// Ana, Rui and Eva, each with one session; `device(userId)` opens another session (another
// device) of the same user. The server's timers move by hand.
async function setUp(t, options = {}) {
  const timers = new ManualTimers();
  const api = await startServer({ devControl: true, timers, ...options });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', {
    json: { users: [{ id: ANA, username: 'ana' }, { id: RUI, username: 'rui' }, { id: EVA, username: 'eva' }] },
  });
  const devices = {};
  const as = (token) => (method, path, json) => api.request(method, path, { json, headers: { authorization: `Bearer ${token}` } });
  for (const user of seeded.body.users) {
    devices[user.id] = { token: user.accessToken, sessionId: user.sessionId, rest: as(user.accessToken) };
  }
  const device = (userId) => {
    const session = api.server.store.createSession(userId);
    return { token: session.accessToken, sessionId: session.id, rest: as(session.accessToken) };
  };
  const socketOf = (dev) => api.connect({ token: dev.token });
  return { api, timers, devices, device, socketOf, ana: devices[ANA], rui: devices[RUI], eva: devices[EVA] };
}

// Ana calls Rui (voice unless said) and Rui accepts on his device; → the accepted record.
async function acceptedCall(ctx, { kind = 'voice', callee = ctx.rui } = {}) {
  const placed = await ctx.ana.rest('POST', '/api/v1/calls', { clientCallId: clientCallId(), calleeUserId: RUI, kind });
  assert.equal(placed.status, 201);
  const accepted = await callee.rest('POST', `/api/v1/calls/${placed.body.callId}/accept`);
  assert.equal(accepted.status, 200);
  return accepted.body;
}

// Both participants connected and holding their endpoints, with the pair ready.
async function connectedPair(ctx, call) {
  const a = await ctx.socketOf(ctx.ana);
  const r = await ctx.socketOf(ctx.rui);
  const ready = [next(a, 'call:endpoint:ready'), next(r, 'call:endpoint:ready')];
  assert.equal((await ack(a, 'call:endpoint:claim', { callId: call.callId })).ok, true);
  assert.equal((await ack(r, 'call:endpoint:claim', { callId: call.callId })).ok, true);
  assert.deepEqual(await Promise.all(ready), [{ callId: call.callId }, { callId: call.callId }]);
  return { a, r };
}

test('placing, answering and ending a call over REST', async (t) => {
  const ctx = await setUp(t);
  const { ana, rui, eva } = ctx;
  const ruiSocket = await ctx.socketOf(rui);
  const anaSocket = await ctx.socketOf(ana);
  const invited = next(ruiSocket, 'call:invited');
  const attempt = { clientCallId: clientCallId(), calleeUserId: RUI, kind: 'video' };

  const placed = await ana.rest('POST', '/api/v1/calls', attempt);
  assert.equal(placed.status, 201);
  const call = placed.body;
  assert.deepEqual(Object.keys(call), RECORD_KEYS);
  assert.match(call.callId, /^[0-9a-f]{24}$/);
  assert.equal(call.status, 'ringing');
  assert.equal(call.deviceScoped, true);
  assert.ok(Number.isSafeInteger(call.revision));
  for (const key of ['createdAt', 'ringingAt', 'ringExpiresAt']) assert.match(call[key], MS_STAMP, key);
  assert.equal(Date.parse(call.ringExpiresAt) - Date.parse(call.ringingAt), 45000);
  assert.equal(call.acceptedAt, null);
  assert.equal(call.endedByUserId, null);
  const invitation = await invited;
  assert.deepEqual(Object.keys(invitation), ['eventId', 'occurredAt', 'call']);
  assert.match(invitation.eventId, UUID_V4);
  assert.match(invitation.occurredAt, MS_STAMP);
  assert.deepEqual(invitation.call, call);

  const again = await ana.rest('POST', '/api/v1/calls', attempt);
  assert.equal(again.status, 200, 'the same attempt answers the call it made');
  assert.deepEqual(again.body, call);
  const refusals = [
    ['another body under a used id', ana, { ...attempt, kind: 'voice' }, 409, 'CALL_IDEMPOTENCY_CONFLICT'],
    ['calling oneself', ana, { clientCallId: clientCallId(), calleeUserId: ANA, kind: 'voice' }, 422, 'CALL_SELF_NOT_ALLOWED'],
    ['an unknown kind', ana, { clientCallId: clientCallId(), calleeUserId: EVA, kind: 'audio' }, 422, 'CALL_INVALID_KIND'],
    ['a busy callee', eva, { clientCallId: clientCallId(), calleeUserId: RUI, kind: 'voice' }, 409, 'CALL_USER_BUSY'],
    ['a busy caller', ana, { clientCallId: clientCallId(), calleeUserId: EVA, kind: 'voice' }, 409, 'CALL_USER_BUSY'],
    ['no client call id', eva, { calleeUserId: ANA, kind: 'voice' }, 422, 'VALIDATION_ERROR'],
  ];
  for (const [name, who, body, status, code] of refusals) {
    const answer = await who.rest('POST', '/api/v1/calls', body);
    assert.equal(answer.status, status, name);
    assert.equal(answer.body.error.code, code, name);
    assert.equal(typeof answer.body.error.message, 'string', name);
  }

  const forbidden = [
    ['the caller accepting', ana, 'accept', 403, 'CALL_FORBIDDEN'],
    ['the callee cancelling', rui, 'cancel', 403, 'CALL_FORBIDDEN'],
    ['a stranger', eva, 'accept', 404, 'CALL_NOT_FOUND'],
    ['ending a ringing call', rui, 'end', 409, 'CALL_INVALID_STATE'],
  ];
  for (const [name, who, action, status, code] of forbidden) {
    const answer = await who.rest('POST', `/api/v1/calls/${call.callId}/${action}`);
    assert.equal(answer.status, status, name);
    assert.equal(answer.body.error.code, code, name);
  }
  assert.equal((await rui.rest('POST', '/api/v1/calls/zzz/accept')).body.error.code, 'CALL_NOT_FOUND');

  // While it rings the callee's devices hold nothing yet; the caller's placing device holds it.
  assert.deepEqual(await rui.rest('GET', '/api/v1/calls/active').then((r) => r.body), { call, mediaOnThisDevice: null });
  assert.equal((await ana.rest('GET', '/api/v1/calls/active')).body.mediaOnThisDevice, true);
  assert.equal((await ctx.device(ANA).rest('GET', '/api/v1/calls/active')).body.mediaOnThisDevice, false);

  const updates = [next(anaSocket, 'call:updated'), next(ruiSocket, 'call:updated')];
  const accepted = (await rui.rest('POST', `/api/v1/calls/${call.callId}/accept`)).body;
  assert.equal(accepted.status, 'accepted');
  assert.equal(accepted.revision, call.revision + 1);
  assert.match(accepted.acceptedAt, MS_STAMP);
  for (const update of await Promise.all(updates)) assert.deepEqual(update.call, accepted);
  assert.deepEqual((await rui.rest('POST', `/api/v1/calls/${call.callId}/accept`)).body, accepted,
    'accepting again from the same device answers the same record');
  const otherDevice = ctx.device(RUI);
  assert.equal((await otherDevice.rest('POST', `/api/v1/calls/${call.callId}/accept`)).body.error.code, 'CALL_INVALID_STATE');
  assert.equal((await otherDevice.rest('GET', '/api/v1/calls/active')).body.mediaOnThisDevice, false);
  assert.equal((await rui.rest('GET', '/api/v1/calls/active')).body.mediaOnThisDevice, true);
  assert.equal((await rui.rest('POST', `/api/v1/calls/${call.callId}/decline`)).body.error.code, 'CALL_INVALID_STATE');

  const ended = (await ana.rest('POST', `/api/v1/calls/${call.callId}/end`)).body;
  assert.equal(ended.status, 'ended');
  assert.equal(ended.endedByUserId, ANA);
  assert.equal(ended.revision, accepted.revision + 1);
  assert.equal(ended.acceptedAt, accepted.acceptedAt, 'an ended call keeps its acceptance time');
  assert.deepEqual((await ana.rest('POST', `/api/v1/calls/${call.callId}/end`)).body, ended, 'ending twice changes nothing');
  assert.equal((await rui.rest('POST', `/api/v1/calls/${call.callId}/end`)).body.error.code, 'CALL_INVALID_STATE');
  assert.deepEqual((await ana.rest('GET', '/api/v1/calls/active')).body, { call: null, mediaOnThisDevice: null });

  // Declining and cancelling end a ringing call for both.
  for (const [who, action, status] of [[rui, 'decline', 'declined'], [ana, 'cancel', 'cancelled']]) {
    const ringing = (await ana.rest('POST', '/api/v1/calls', { clientCallId: clientCallId(), calleeUserId: RUI, kind: 'voice' })).body;
    const told = next(anaSocket, 'call:updated');
    const answer = (await who.rest('POST', `/api/v1/calls/${ringing.callId}/${action}`)).body;
    assert.equal(answer.status, status);
    assert.match(answer[`${status}At`], MS_STAMP);
    assert.equal((await told).call.status, status);
  }
});

test('a call nobody answers ends missed when the ringing window closes', async (t) => {
  const ctx = await setUp(t);
  await ctx.api.request('POST', '/__dev/calls/settings', { json: { ringingMs: 5000 } });
  const ruiSocket = await ctx.socketOf(ctx.rui);
  const call = (await ctx.ana.rest('POST', '/api/v1/calls', { clientCallId: clientCallId(), calleeUserId: RUI, kind: 'voice' })).body;
  assert.equal(Date.parse(call.ringExpiresAt) - Date.parse(call.ringingAt), 5000);
  const missedEvent = next(ruiSocket, 'call:updated');
  ctx.timers.advance(4999);
  assert.equal((await ctx.rui.rest('GET', '/api/v1/calls/active')).body.call.status, 'ringing');
  ctx.timers.advance(1);
  const missed = (await missedEvent).call;
  assert.equal(missed.status, 'missed');
  assert.equal(missed.revision, call.revision + 1);
  assert.equal(missed.endedByUserId, null);
  assert.ok(Date.parse(missed.missedAt) >= Date.parse(missed.ringExpiresAt), 'never missed before the window ends');
  assert.equal((await ctx.rui.rest('POST', `/api/v1/calls/${call.callId}/accept`)).body.error.code, 'CALL_INVALID_STATE');
});

test('endpoints, subscriber readiness and signals of an accepted call', async (t) => {
  const ctx = await setUp(t);
  const call = await acceptedCall(ctx);
  const { callId } = call;

  const early = await ctx.socketOf(ctx.ana);
  const notYet = (await ctx.ana.rest('POST', '/api/v1/calls', { clientCallId: clientCallId(), calleeUserId: EVA, kind: 'voice' }));
  assert.equal(notYet.body.error.code, 'CALL_USER_BUSY');
  const refusals = [
    ['no call id', {}, 'VALIDATION_ERROR'],
    ['not an object id', { callId: 'nope' }, 'VALIDATION_ERROR'],
    ['an extra key', { callId, extra: 1 }, 'VALIDATION_ERROR'],
    ['an unknown call', { callId: 'f'.repeat(24) }, 'CALL_NOT_FOUND'],
  ];
  for (const [name, payload, code] of refusals) {
    const answer = await ack(early, 'call:endpoint:claim', payload);
    assert.deepEqual(Object.keys(answer), ['ok', 'code', 'error'], name);
    assert.equal(answer.ok, false, name);
    assert.equal(answer.code, code, name);
    assert.ok(answer.error.length >= 1 && answer.error.length <= 160, name);
  }
  early.disconnect();

  // Rui's other device neither claims nor learns of the signaling.
  const ruiElsewhere = await ctx.socketOf(ctx.device(RUI));
  assert.equal((await ack(ruiElsewhere, 'call:endpoint:claim', { callId })).code, 'CALL_ENDPOINT_UNAVAILABLE');

  const { a, r } = await connectedPair(ctx, call);
  const claim = await ack(a, 'call:endpoint:renew', { callId });
  assert.deepEqual(Object.keys(claim), ['ok', 'leaseExpiresAt']);
  assert.match(claim.leaseExpiresAt, MS_STAMP);
  const secondSocket = await ctx.socketOf(ctx.ana);
  assert.equal((await ack(secondSocket, 'call:endpoint:claim', { callId })).code, 'CALL_ENDPOINT_ALREADY_CLAIMED');
  assert.equal((await ack(secondSocket, 'call:endpoint:renew', { callId })).code, 'CALL_ENDPOINT_NOT_OWNED');
  assert.equal((await ack(secondSocket, 'call:turn:credentials', { callId })).code, 'CALL_ENDPOINT_NOT_OWNED');
  assert.equal((await ack(secondSocket, 'call:signal:subscriber-ready', { callId })).code, 'CALL_SIGNAL_SUBSCRIBER_NOT_OWNED');

  // Pair ready comes to both endpoints once both have announced themselves, and only then.
  const pairA = heard(a, 'call:signal:pair-ready', 200);
  const pairR = heard(r, 'call:signal:pair-ready', 200);
  assert.deepEqual(await ack(a, 'call:signal:subscriber-ready', { callId }), { ok: true });
  assert.deepEqual(await ack(r, 'call:signal:subscriber-ready', { callId }), { ok: true });
  assert.deepEqual(await pairA, [{ callId }]);
  assert.deepEqual(await pairR, [{ callId }]);

  // A signal reaches the other endpoint once and nobody else.
  const offer = { type: 'offer', peerGeneration: 0, sdp: 'v=0\r\n' };
  const atRui = heard(r, 'call:signal', 200);
  const atRuiElsewhere = heard(ruiElsewhere, 'call:signal', 200);
  const atAnaSecond = heard(secondSocket, 'call:signal', 200);
  const atAna = heard(a, 'call:signal', 200);
  const sent = await ack(a, 'call:signal', { callId, signal: offer });
  assert.deepEqual(Object.keys(sent), ['ok', 'eventId']);
  assert.match(sent.eventId, UUID_V4);
  const relayed = await atRui;
  assert.equal(relayed.length, 1);
  assert.deepEqual(Object.keys(relayed[0]), ['eventId', 'occurredAt', 'callId', 'callRevision', 'signal']);
  assert.equal(relayed[0].eventId, sent.eventId);
  assert.match(relayed[0].occurredAt, MS_STAMP);
  assert.equal(relayed[0].callRevision, call.revision);
  assert.deepEqual(relayed[0].signal, offer);
  assert.deepEqual([await atRuiElsewhere, await atAnaSecond, await atAna], [[], [], []]);

  // ICE in order, one relay each.
  const candidates = Array.from({ length: 5 }, (_, i) => ({
    type: 'iceCandidate', peerGeneration: 0, candidate: `candidate:${i} 1 udp 1 10.0.0.1 ${4000 + i} typ relay`, sdpMid: '0', sdpMLineIndex: 0,
  }));
  const iceAtAna = heard(a, 'call:signal', 200);
  await Promise.all(candidates.map((signal) => ack(r, 'call:signal', { callId, signal })));
  assert.deepEqual((await iceAtAna).map((event) => event.signal), candidates);

  const signalRefusals = [
    ['an offer from the callee', r, { callId, signal: offer }, 'CALL_SIGNAL_ROLE_FORBIDDEN'],
    ['a signal of another generation', a, { callId, signal: { ...offer, peerGeneration: 1 } }, 'CALL_SIGNAL_GENERATION_CONFLICT'],
    ['a candidate without sdpMid', a, { callId, signal: { type: 'iceCandidate', peerGeneration: 0, candidate: 'c' } }, 'VALIDATION_ERROR'],
    ['a socket without the endpoint', secondSocket, { callId, signal: offer }, 'CALL_SIGNAL_ENDPOINT_NOT_OWNED'],
  ];
  for (const [name, socket, payload, code] of signalRefusals) {
    assert.equal((await ack(socket, 'call:signal', payload)).code, code, name);
  }

  // Generations: only the caller advances, from the generation it names.
  assert.deepEqual(await ack(r, 'call:signal:generation:get', { callId }), { ok: true, peerGeneration: 0 });
  assert.deepEqual(await ack(r, 'call:signal:recovery:get', { callId }), { ok: true, recoveryRequest: null });
  const recoveryAtAna = next(a, 'call:signal:recovery:requested');
  assert.deepEqual(await ack(r, 'call:signal:recovery:request', { callId, expectedPeerGeneration: 0 }), { ok: true, peerGeneration: 0 });
  const recovery = await recoveryAtAna;
  assert.deepEqual(Object.keys(recovery), ['eventId', 'occurredAt', 'callId', 'callRevision', 'peerGeneration']);
  assert.equal(recovery.peerGeneration, 0);
  assert.deepEqual(await ack(a, 'call:signal:recovery:get', { callId }),
    { ok: true, recoveryRequest: { callRevision: call.revision, peerGeneration: 0 } });
  assert.equal((await ack(r, 'call:signal:generation:advance', { callId, expectedPeerGeneration: 0 })).code, 'CALL_SIGNAL_ROLE_FORBIDDEN');
  assert.equal((await ack(a, 'call:signal:generation:advance', { callId, expectedPeerGeneration: 3 })).code, 'CALL_SIGNAL_GENERATION_CONFLICT');
  assert.deepEqual(await ack(a, 'call:signal:generation:advance', { callId, expectedPeerGeneration: 0 }), { ok: true, peerGeneration: 1 });
  assert.deepEqual(await ack(a, 'call:signal:recovery:get', { callId }), { ok: true, recoveryRequest: null });

  // Releasing gives the endpoint back (twice is harmless); the other side's signals then have nowhere to go.
  assert.deepEqual(await ack(r, 'call:endpoint:release', { callId }), { ok: true });
  assert.deepEqual(await ack(r, 'call:endpoint:release', { callId }), { ok: true });
  assert.equal((await ack(a, 'call:signal', { callId, signal: { type: 'iceEnd', peerGeneration: 1 } })).code, 'CALL_SIGNAL_PEER_UNAVAILABLE');

  // A re-claim makes the pair ready again for both.
  const readyAgain = [next(a, 'call:endpoint:ready'), next(r, 'call:endpoint:ready')];
  assert.equal((await ack(r, 'call:endpoint:claim', { callId })).ok, true);
  await Promise.all(readyAgain);

  const ended = [next(a, 'call:updated'), next(r, 'call:updated')];
  await ctx.ana.rest('POST', `/api/v1/calls/${callId}/end`);
  for (const event of await Promise.all(ended)) assert.equal(event.call.status, 'ended');
  assert.equal((await ack(a, 'call:endpoint:renew', { callId })).code, 'CALL_ENDPOINT_UNAVAILABLE');
  assert.deepEqual(await ack(a, 'call:endpoint:release', { callId }), { ok: true });
});

test('a socket that goes away gives its endpoint back', async (t) => {
  const ctx = await setUp(t);
  const call = await acceptedCall(ctx);
  const { a, r } = await connectedPair(ctx, call);
  a.disconnect();
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.equal((await ack(r, 'call:signal', { callId: call.callId, signal: { type: 'iceEnd', peerGeneration: 0 } })).code,
    'CALL_SIGNAL_PEER_UNAVAILABLE');
  const back = await ctx.socketOf(ctx.ana);
  assert.equal((await ack(back, 'call:endpoint:claim', { callId: call.callId })).ok, true);
});

test('a lease not renewed in time runs out', async (t) => {
  const ctx = await setUp(t);
  await ctx.api.request('POST', '/__dev/calls/settings', { json: { leaseMs: 1000 } });
  const call = await acceptedCall(ctx);
  const { a } = await connectedPair(ctx, call);
  ctx.timers.advance(600);
  assert.equal((await ack(a, 'call:endpoint:renew', { callId: call.callId })).ok, true);
  ctx.timers.advance(600);
  assert.equal((await ack(a, 'call:endpoint:renew', { callId: call.callId })).ok, true, 'a renewal restarts the lease');
  ctx.timers.advance(1000);
  assert.equal((await ack(a, 'call:endpoint:renew', { callId: call.callId })).code, 'CALL_ENDPOINT_NOT_OWNED');
});

test('TURN credentials are an HMAC of the expiry and the user under the configured secret', async (t) => {
  const ctx = await setUp(t);
  const secret = crypto.randomBytes(16).toString('hex');
  const urls = ['turn:relay.test:3478?transport=udp', 'turns:relay.test:5349'];
  const settings = (await ctx.api.request('POST', '/__dev/calls/settings', { json: { turnSecret: secret, turnUrls: urls, turnTtlSeconds: 300 } })).body;
  assert.equal(settings.turnSecret, undefined, 'the secret is never answered back');
  assert.equal(settings.turnSecretConfigured, true);
  const call = await acceptedCall(ctx);
  const { a, r } = await connectedPair(ctx, call);
  const before = Math.floor(Date.now() / 1000);
  const answer = await ack(a, 'call:turn:credentials', { callId: call.callId });
  assert.deepEqual(Object.keys(answer), ['ok', 'urls', 'username', 'credential', 'expiresAt']);
  assert.deepEqual(answer.urls, urls);
  const [expiry, userId] = answer.username.split(':');
  assert.equal(userId, ANA);
  assert.ok(Number(expiry) >= before + 300 && Number(expiry) <= before + 302);
  assert.equal(answer.credential, crypto.createHmac('sha1', secret).update(answer.username).digest('base64'));
  assert.match(answer.expiresAt, MS_STAMP);
  assert.equal(Date.parse(answer.expiresAt), Number(expiry) * 1000);
  assert.equal((await ack(r, 'call:turn:credentials', { callId: call.callId })).username.split(':')[1], RUI);

  await ctx.api.request('POST', '/__dev/calls/settings', { json: { turnSecret: '' } });
  assert.equal((await ack(a, 'call:turn:credentials', { callId: call.callId })).code, 'CALL_TURN_UNAVAILABLE');
});

test('media mode requests and their physical application', async (t) => {
  const ctx = await setUp(t);
  const call = await acceptedCall(ctx);
  const { callId } = call;
  const { a, r } = await connectedPair(ctx, call);
  const initial = await ack(r, 'call:media:get', { callId });
  assert.deepEqual(initial, {
    ok: true, state: { callId, mediaMode: 'audio', mediaRevision: 0, appliedMediaRevision: 0, transition: null },
  });

  const stateAtRui = next(r, 'call:media:state');
  const requested = await ack(a, 'call:media:request', { callId, targetMode: 'video' });
  assert.equal(requested.ok, true);
  assert.equal(requested.state.mediaRevision, 1);
  assert.equal(requested.state.appliedMediaRevision, 0);
  assert.equal(requested.state.mediaMode, 'audio');
  assert.deepEqual(Object.keys(requested.state.transition),
    ['revision', 'requesterUserId', 'targetUserId', 'targetMode', 'status', 'requestedAt', 'resolvedAt']);
  assert.equal(requested.state.transition.status, 'pending');
  assert.equal(requested.state.transition.targetUserId, RUI);
  assert.deepEqual(await stateAtRui, { ...requested.state, callRevision: call.revision });

  const mediaRefusals = [
    ['a second request while one is pending', r, 'call:media:request', { callId, targetMode: 'video' }, 'CALL_MEDIA_TRANSITION_CONFLICT'],
    ['the requester accepting', a, 'call:media:accept', { callId, expectedMediaRevision: 1 }, 'CALL_MEDIA_RESPONDER_FORBIDDEN'],
    ['a stale revision', r, 'call:media:accept', { callId, expectedMediaRevision: 2 }, 'CALL_MEDIA_REVISION_STALE'],
    ['an unknown mode', a, 'call:media:request', { callId, targetMode: 'screen' }, 'VALIDATION_ERROR'],
  ];
  for (const [name, socket, event, payload, code] of mediaRefusals) {
    assert.equal((await ack(socket, event, payload)).code, code, name);
  }

  const accepted = await ack(r, 'call:media:accept', { callId, expectedMediaRevision: 1 });
  assert.equal(accepted.state.mediaMode, 'video');
  assert.equal(accepted.state.transition.status, 'accepted');
  assert.match(accepted.state.transition.resolvedAt, MS_STAMP);

  // The media offer and answer of the switch carry the clients' own event ids.
  const offerId = crypto.randomUUID();
  const answerId = crypto.randomUUID();
  const mediaOffer = { type: 'offer', peerGeneration: 0, mediaRevision: 1, sdp: 'v=0\r\n' };
  const offerAtRui = next(r, 'call:signal');
  assert.deepEqual(await ack(a, 'call:signal', { callId, eventId: offerId, signal: mediaOffer }),
    { ok: true, eventId: offerId, peerGeneration: 0, mediaRevision: 1 });
  assert.equal((await offerAtRui).eventId, offerId);
  assert.equal((await ack(a, 'call:signal', { callId, eventId: offerId, signal: { ...mediaOffer, sdp: 'other' } })).code,
    'CALL_MEDIA_NEGOTIATION_CONFLICT');
  assert.equal((await ack(r, 'call:signal', { callId, eventId: answerId, signal: { ...mediaOffer, type: 'answer', mediaRevision: 2 } })).code,
    'CALL_MEDIA_REVISION_CONFLICT');
  assert.equal((await ack(r, 'call:signal', { callId, eventId: answerId, signal: { ...mediaOffer, type: 'answer' } })).ok, true);

  const operation = (operationId, applicationContextId = null) => ({
    callId, expectedCallRevision: call.revision, expectedMediaRevision: 1, peerGeneration: 0, targetMode: 'video',
    offerEventId: offerId, answerEventId: answerId, operationId, applicationContextId,
  });
  const anaOp = operation(crypto.randomUUID());
  const context = await ack(a, 'call:media:applied:get', anaOp);
  assert.deepEqual(Object.keys(context), ['ok', 'operation', 'applicationContextId', 'callRevision', 'state', 'scope', 'outcome', 'receipt', 'convergence']);
  assert.deepEqual(context.operation, anaOp);
  assert.equal(context.scope, 'current');
  assert.equal(context.outcome, 'notRegistered');
  assert.equal(context.convergence, 'pending');
  assert.deepEqual(context.receipt, { status: 'absent', operationId: null, acceptedAt: null });
  const contextId = context.applicationContextId;
  assert.match(contextId, /^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$/);
  assert.equal((await ack(a, 'call:media:applied', anaOp)).code, 'VALIDATION_ERROR', 'a report needs its context');
  assert.equal((await ack(a, 'call:media:applied', operation(anaOp.operationId, crypto.randomUUID()))).code,
    'CALL_MEDIA_APPLIED_CONTEXT_STALE');

  const first = await ack(a, 'call:media:applied', { ...anaOp, applicationContextId: contextId });
  assert.equal(first.outcome, 'registered');
  assert.equal(first.convergence, 'pending');
  assert.equal(first.receipt.status, 'recorded');
  assert.equal(first.receipt.operationId, anaOp.operationId);
  assert.match(first.receipt.acceptedAt, MS_STAMP);
  assert.equal((await ack(a, 'call:media:applied', { ...anaOp, applicationContextId: contextId })).outcome, 'duplicate');

  const convergedAtAna = next(a, 'call:media:state');
  const second = await ack(r, 'call:media:applied', operation(crypto.randomUUID(), contextId));
  assert.equal(second.outcome, 'registered');
  assert.equal(second.convergence, 'converged');
  assert.deepEqual(second.state, { callId, mediaMode: 'video', mediaRevision: 1, appliedMediaRevision: 1, transition: null });
  assert.deepEqual(await convergedAtAna, { ...second.state, callRevision: call.revision });
  assert.equal((await ack(a, 'call:media:applied:get', { ...anaOp, applicationContextId: contextId })).outcome, 'alreadyConverged');

  const declinedRequest = await ack(r, 'call:media:request', { callId, targetMode: 'audio' });
  assert.equal(declinedRequest.state.transition.requesterUserId, RUI);
  const declined = await ack(a, 'call:media:decline', { callId, expectedMediaRevision: 2 });
  assert.equal(declined.state.mediaMode, 'video');
  assert.equal(declined.state.appliedMediaRevision, 2, 'a declined change needs nothing applied');
  const old = await ack(a, 'call:media:applied:get', { ...anaOp, applicationContextId: contextId });
  assert.equal(old.scope, 'historical');
  assert.equal(old.outcome, 'alreadyConverged');
});

test('control routes refuse, silence, revoke and drop', async (t) => {
  const ctx = await setUp(t);
  const refused = await ctx.api.request('POST', '/__dev/calls/refusals', { json: { code: 'CALL_USER_BUSY', userId: ANA, routes: ['create'] } });
  assert.equal(refused.status, 200);
  const attempt = { clientCallId: clientCallId(), calleeUserId: RUI, kind: 'voice' };
  const first = await ctx.ana.rest('POST', '/api/v1/calls', attempt);
  assert.equal(first.status, 409);
  assert.equal(first.body.error.code, 'CALL_USER_BUSY');
  assert.equal((await ctx.ana.rest('POST', '/api/v1/calls', attempt)).status, 201, 'only the next request is refused');
  await ctx.api.request('POST', '/__dev/calls/refusals', { json: { code: 'SERVICE_UNAVAILABLE', status: 503 } });
  const call = (await ctx.rui.rest('GET', '/api/v1/calls/active'));
  assert.equal(call.status, 200, 'the active read is not a refused route by default');
  const refusedAccept = await ctx.rui.rest('POST', `/api/v1/calls/${call.body.call.callId}/accept`);
  assert.equal(refusedAccept.status, 503);
  const accepted = (await ctx.rui.rest('POST', `/api/v1/calls/${call.body.call.callId}/accept`)).body;
  const { a, r } = await connectedPair(ctx, accepted);

  await ctx.api.request('POST', '/__dev/calls/silence', { json: { event: 'call:endpoint:renew' } });
  await assert.rejects(a.timeout(200).emitWithAck('call:endpoint:renew', { callId: accepted.callId }));
  assert.equal((await ack(a, 'call:endpoint:renew', { callId: accepted.callId })).ok, true, 'only one acknowledgement is left out');
  assert.equal((await ctx.api.request('POST', '/__dev/calls/silence', { json: { event: 'call:nope' } })).status, 400);

  const quiet = heard(r, 'call:updated', 150);
  const quietEndpoint = heard(r, 'call:endpoint:ready', 150);
  const revoked = await ctx.api.request('POST', '/__dev/calls/revoke-lease', { json: { callId: accepted.callId, userId: RUI } });
  assert.deepEqual(revoked.body, { revoked: true });
  assert.deepEqual([await quiet, await quietEndpoint], [[], []], 'a revoked lease is not announced');
  assert.equal((await ack(r, 'call:endpoint:renew', { callId: accepted.callId })).code, 'CALL_ENDPOINT_NOT_OWNED');

  const elsewhere = await ctx.socketOf(ctx.device(RUI));
  const dropped = new Promise((resolve) => r.once('disconnect', resolve));
  const drop = await ctx.api.request('POST', '/__dev/calls/drop-session', { json: { sessionId: ctx.rui.sessionId } });
  assert.deepEqual(drop.body, { disconnected: 1 });
  await dropped;
  assert.equal(elsewhere.connected, true, "the user's other device stays");

  // A reset forgets the calls and the knobs.
  await ctx.api.request('POST', '/__dev/calls/settings', { json: { ringingMs: 1000 } });
  await ctx.api.request('POST', '/__dev/calls/silence', { json: { event: 'call:media:get', times: 'always' } });
  await ctx.api.request('POST', '/__dev/reset');
  assert.deepEqual((await ctx.api.request('GET', '/__dev/calls')).body, { calls: [] });
  const seeded = await ctx.api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana' }, { id: RUI, username: 'rui' }] } });
  const token = seeded.body.users[0].accessToken;
  const fresh = await ctx.api.request('POST', '/api/v1/calls', {
    json: { clientCallId: clientCallId(), calleeUserId: RUI, kind: 'voice' }, headers: { authorization: `Bearer ${token}` },
  });
  assert.equal(Date.parse(fresh.body.ringExpiresAt) - Date.parse(fresh.body.ringingAt), 45000);
  assert.equal(ctx.api.server.calls.silenced.size, 0);
});

test("the demo's second user answers a call and hangs up later", async (t) => {
  const timers = new ManualTimers();
  const api = await startServer({ devControl: true, timers });
  t.after(() => api.stop());
  assert.equal((await api.request('POST', '/__dev/demo')).status, 201);
  const account = (await api.request('GET', '/__dev/state')).body.users.find((user) => user.email === 'demo@trivalo.test');
  const session = api.server.store.createSession(account.id);
  const rest = (method, path, json) => api.request(method, path, { json, headers: { authorization: `Bearer ${session.accessToken}` } });
  const socket = await api.connect({ token: session.accessToken });
  const call = (await rest('POST', '/api/v1/calls', { clientCallId: clientCallId(), calleeUserId: SECOND_USER, kind: 'voice' })).body;
  assert.equal(call.status, 'ringing');
  const accepted = next(socket, 'call:updated');
  timers.advance(2000);
  assert.equal((await accepted).call.status, 'accepted');

  // A switch asked of him he accepts as late.
  const asked = next(socket, 'call:media:state');
  assert.equal((await ack(socket, 'call:media:request', { callId: call.callId, targetMode: 'video' })).ok, true);
  assert.equal((await asked).transition.status, 'pending');
  const switched = next(socket, 'call:media:state');
  timers.advance(1999);
  assert.deepEqual(await heard(socket, 'call:media:state', 50), []);
  timers.advance(1);
  const state = await switched;
  assert.deepEqual([state.mediaRevision, state.mediaMode, state.transition.status], [1, 'video', 'accepted']);
  const ended = next(socket, 'call:updated');
  timers.advance(18000);
  const last = (await ended).call;
  assert.equal(last.status, 'ended');
  assert.equal(last.endedByUserId, SECOND_USER);
});

test("the demo's second user leaves accepting to his own device while it is connected", async (t) => {
  const timers = new ManualTimers();
  const api = await startServer({ devControl: true, timers });
  t.after(() => api.stop());
  assert.equal((await api.request('POST', '/__dev/demo')).status, 201);
  api.server.demoCallAnswerer.deviceAnswers = true;
  const account = (await api.request('GET', '/__dev/state')).body.users.find((user) => user.email === 'demo@trivalo.test');
  const as = (session) => (method, path, json) => api.request(method, path, { json, headers: { authorization: `Bearer ${session.accessToken}` } });
  const mine = api.server.store.createSession(account.id);
  const rest = as(mine);
  const socket = await api.connect({ token: mine.accessToken });
  const ruiDevice = api.server.store.createSession(SECOND_USER);
  const ruiSocket = await api.connect({ token: ruiDevice.accessToken });
  const place = async () => (await rest('POST', '/api/v1/calls', { clientCallId: clientCallId(), calleeUserId: SECOND_USER, kind: 'video' })).body;

  // The server does not take the call from his device: the device accepts, and holds the media.
  const call = await place();
  timers.advance(2000);
  assert.deepEqual(await heard(socket, 'call:updated', 50), []);
  assert.equal((await as(ruiDevice)('POST', `/api/v1/calls/${call.callId}/accept`)).status, 200);
  assert.equal((await as(ruiDevice)('GET', '/api/v1/calls/active')).body.mediaOnThisDevice, true);

  // Nor a switch asked of him; the device accepts that too.
  assert.equal((await ack(socket, 'call:media:request', { callId: call.callId, targetMode: 'audio' })).ok, true);
  timers.advance(2000);
  assert.deepEqual(await heard(socket, 'call:media:state', 50), []);
  assert.equal((await ack(ruiSocket, 'call:media:accept', { callId: call.callId, expectedMediaRevision: 1 })).state.mediaMode, 'audio');

  // The server still hangs up for him, twenty seconds after his pickup.
  const ended = next(socket, 'call:updated');
  timers.advance(18000);
  assert.deepEqual([(await ended).call.status, (await ended).call.endedByUserId], ['ended', SECOND_USER]);

  // Without a connection of his the server answers for him again, as without a device.
  ruiSocket.disconnect();
  await new Promise((resolve) => setTimeout(resolve, 50));
  const second = await place();
  const accepted = next(socket, 'call:updated');
  timers.advance(2000);
  assert.deepEqual([(await accepted).call.callId, (await accepted).call.status], [second.callId, 'accepted']);
});

test('the seeded caller cancels a ringing call and ends an accepted one', async (t) => {
  const ctx = await setUp(t);
  const anaSocket = await ctx.socketOf(ctx.ana);
  const place = async () => (await ctx.api.request('POST', '/__dev/calls/place', { json: { fromUserId: RUI, toUserId: ANA } })).body;

  const ringing = await place();
  const cancelled = next(anaSocket, 'call:updated');
  const cancel = await ctx.api.request('POST', '/__dev/calls/cancel', { json: { callId: ringing.callId, userId: RUI } });
  assert.equal(cancel.status, 200);
  assert.deepEqual([cancel.body.status, (await cancelled).call.callId, (await cancelled).call.status],
    ['cancelled', ringing.callId, 'cancelled']);

  const answered = await place();
  const accepted = next(anaSocket, 'call:updated');
  await ctx.ana.rest('POST', `/api/v1/calls/${answered.callId}/accept`);
  assert.equal((await accepted).call.status, 'accepted');
  const ended = next(anaSocket, 'call:updated');
  const end = await ctx.api.request('POST', '/__dev/calls/end', { json: { callId: answered.callId, userId: RUI } });
  assert.deepEqual([end.status, end.body.status, end.body.endedByUserId], [200, 'ended', RUI]);
  assert.equal((await ended).call.status, 'ended');

  const refused = [
    ['cancel', { callId: ringing.callId }, 400],
    ['cancel', { callId: ringing.callId, userId: 'nobody' }, 404],
    ['cancel', { callId: answered.callId, userId: RUI }, 409],
    ['end', { callId: ringing.callId, userId: ANA }, 409],
    ['cancel', { callId: 'ffffffffffffffffffffffff', userId: RUI }, 404],
  ];
  for (const [action, body, status] of refused) {
    const answer = await ctx.api.request('POST', `/__dev/calls/${action}`, { json: body });
    assert.equal(answer.status, status, `${action} ${JSON.stringify(body)}`);
  }
});

test('a user without a device places a call to whoever runs the app', async (t) => {
  const ctx = await setUp(t);
  const anaSocket = await ctx.socketOf(ctx.ana);
  const invited = next(anaSocket, 'call:invited');
  const placed = await ctx.api.request('POST', '/__dev/calls/place', { json: { fromUserId: RUI, toUserId: ANA, kind: 'video' } });
  assert.equal(placed.status, 201);
  assert.deepEqual([placed.body.callerUserId, placed.body.calleeUserId, placed.body.kind, placed.body.status], [RUI, ANA, 'video', 'ringing']);
  assert.equal((await invited).call.callId, placed.body.callId);
  const declined = await ctx.ana.rest('POST', `/api/v1/calls/${placed.body.callId}/decline`);
  assert.equal(declined.body.status, 'declined');

  const refused = [
    [{ fromUserId: RUI }, 400],
    [{ fromUserId: 'nobody', toUserId: ANA }, 404],
    [{ fromUserId: RUI, toUserId: RUI }, 422],
    [{ fromUserId: RUI, toUserId: ANA, kind: 'fax' }, 422],
  ];
  for (const [body, status] of refused) {
    const answer = await ctx.api.request('POST', '/__dev/calls/place', { json: body });
    assert.equal(answer.status, status, JSON.stringify(body));
  }
});
