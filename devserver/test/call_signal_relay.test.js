'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer, ManualTimers } = require('../testing/harness');
const { candidateTypeOf } = require('../src/calls');

const ANA = 'a1a1a1a1a1a1a1a1a1a1a1a1';
const RUI = 'b1b1b1b1b1b1b1b1b1b1b1b1';

const ack = (socket, event, payload) => socket.timeout(2000).emitWithAck(event, payload);
const next = (socket, event) => new Promise((resolve) => socket.once(event, resolve));
// Everything `socket` hears of `event` within `ms`.
const heard = (socket, event, ms = 150) => new Promise((resolve) => {
  const seen = [];
  const listener = (payload) => seen.push(payload);
  socket.on(event, listener);
  setTimeout(() => { socket.off(event, listener); resolve(seen); }, ms);
});
const candidate = (text) => ({ type: 'iceCandidate', peerGeneration: 0, candidate: text, sdpMid: '0', sdpMLineIndex: 0 });

// Ana has called Rui, he accepted, and both hold their endpoints: {api, callId, a, r, control, log}.
async function connectedCall(t) {
  const api = await startServer({ devControl: true, timers: new ManualTimers() });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana' }, { id: RUI, username: 'rui' }] } });
  const [ana, rui] = seeded.body.users;
  const as = (user) => (method, path, json) => api.request(method, path, { json, headers: { authorization: `Bearer ${user.accessToken}` } });
  const placed = await as(ana)('POST', '/api/v1/calls', { clientCallId: `call-${crypto.randomUUID()}`, calleeUserId: RUI, kind: 'video' });
  const { callId } = placed.body;
  assert.equal((await as(rui)('POST', `/api/v1/calls/${callId}/accept`)).status, 200);
  const a = await api.connect({ token: ana.accessToken });
  const r = await api.connect({ token: rui.accessToken });
  const ready = [next(a, 'call:endpoint:ready'), next(r, 'call:endpoint:ready')];
  assert.equal((await ack(a, 'call:endpoint:claim', { callId })).ok, true);
  assert.equal((await ack(r, 'call:endpoint:claim', { callId })).ok, true);
  await Promise.all(ready);
  const control = async (route, json = {}) => api.request('POST', `/__dev/calls/signals/${route}`, { json: { callId, ...json } });
  const log = async () => {
    const state = await api.request('GET', '/__dev/state');
    return state.body.collections.direct_calls.find((call) => call.id === callId).signalLog;
  };
  return { api, callId, a, r, ana, rui, as, control, log };
}

test('the candidate type of a line is a known type, "other" or none, never the text', () => {
  const cases = [
    ['candidate:1 1 udp 2122260223 10.0.0.7 51000 typ host generation 0', 'host'],
    ['candidate:2 1 udp 1686052607 203.0.113.9 51001 typ srflx raddr 10.0.0.7 rport 51000', 'srflx'],
    ['candidate:3 1 udp 1 198.51.100.4 3478 typ relay', 'relay'],
    ['candidate:4 1 tcp 1 10.0.0.7 9 typ prflx tcptype active', 'prflx'],
    ['candidate:5 1 udp 1 10.0.0.7 9 typ secret-token-here', 'other'],
    ['candidate:6 1 udp 1 10.0.0.7 9 typhost', null],
    ['candidate:7 1 udp 1 10.0.0.7 9', null],
  ];
  for (const [line, type] of cases) assert.equal(candidateTypeOf(line), type, line);
});

test('the relay log records each signal in arrival order without its texts', async (t) => {
  const { api, callId, a, r, ana, as, log } = await connectedCall(t);
  const sdp = 'v=0\r\no=- SDP-MARKER-7731 2 IN IP4 127.0.0.1\r\n';
  const lines = ['candidate:1 1 udp 9 192.0.2.55 50001 typ host', 'candidate:2 1 udp 9 192.0.2.56 50002 typ relay',
    'candidate:3 1 udp 9 192.0.2.57 50003'];
  const atRui = heard(r, 'call:signal', 200);
  const offer = await ack(a, 'call:signal', { callId, signal: { type: 'offer', peerGeneration: 0, sdp } });
  const sent = await Promise.all(lines.map((line) => ack(a, 'call:signal', { callId, signal: candidate(line) })));
  assert.equal((await atRui).length, 4);
  const atAna = heard(a, 'call:signal', 200);
  await ack(r, 'call:signal', { callId, signal: { type: 'answer', peerGeneration: 0, sdp } });
  await ack(r, 'call:signal', { callId, signal: { type: 'iceEnd', peerGeneration: 0 } });
  assert.equal((await atAna).length, 2);

  // A switch to video: its media offer is kept to answer a repeat, not as text.
  await ack(r, 'call:media:request', { callId, targetMode: 'audio' });
  await ack(a, 'call:media:accept', { callId, expectedMediaRevision: 1 });
  const mediaEventId = crypto.randomUUID();
  const media = await ack(a, 'call:signal', { callId, eventId: mediaEventId, signal: { type: 'offer', peerGeneration: 0, mediaRevision: 1, sdp } });
  assert.equal(media.ok, true);
  assert.deepEqual(await ack(a, 'call:signal', { callId, eventId: mediaEventId, signal: { type: 'offer', peerGeneration: 0, mediaRevision: 1, sdp } }),
    media, 'a repeat is answered as before');
  assert.equal((await ack(a, 'call:signal', { callId, eventId: mediaEventId, signal: { type: 'offer', peerGeneration: 0, mediaRevision: 1, sdp: 'v=1' } })).code,
    'CALL_MEDIA_NEGOTIATION_CONFLICT');

  const entries = await log();
  const brief = entries.map(({ seq, eventId, fromUserId, toUserId, type, peerGeneration, mediaRevision, candidateType, status, deliveries, ackDropped }) =>
    [seq, eventId, fromUserId, toUserId, type, peerGeneration, mediaRevision, candidateType, status, deliveries, ackDropped]);
  assert.deepEqual(brief, [
    [1, offer.eventId, ANA, RUI, 'offer', 0, null, null, 'relayed', 1, false],
    [2, sent[0].eventId, ANA, RUI, 'iceCandidate', 0, null, 'host', 'relayed', 1, false],
    [3, sent[1].eventId, ANA, RUI, 'iceCandidate', 0, null, 'relay', 'relayed', 1, false],
    [4, sent[2].eventId, ANA, RUI, 'iceCandidate', 0, null, null, 'relayed', 1, false],
    [5, entries[4].eventId, RUI, ANA, 'answer', 0, null, null, 'relayed', 1, false],
    [6, entries[5].eventId, RUI, ANA, 'iceEnd', 0, null, null, 'relayed', 1, false],
    [7, mediaEventId, ANA, RUI, 'offer', 0, 1, null, 'relayed', 1, false],
  ]);
  const state = JSON.stringify((await api.request('GET', '/__dev/state')).body);
  const calls = JSON.stringify((await api.request('GET', '/__dev/calls')).body);
  for (const secret of ['SDP-MARKER-7731', '192.0.2.5', 'candidate:']) {
    assert.ok(!state.includes(secret), `the state shows ${secret}`);
    assert.ok(!calls.includes(secret), `the calls control shows ${secret}`);
  }
  assert.equal(JSON.parse(calls).calls[0].signalLog.length, 7);

  // A call that ends keeps its log.
  assert.equal((await as(ana)('POST', `/api/v1/calls/${callId}/end`)).status, 200);
  assert.equal((await log()).length, 7);
});

test('held signals wait, then go in the order given, and nothing overtakes one still held', async (t) => {
  const { callId, a, r, control, log } = await connectedCall(t);
  const lines = [1, 2, 3, 4].map((i) => `candidate:${i} 1 udp 9 10.1.0.${i} 5000${i} typ host`);
  const send = (line) => ack(r, 'call:signal', { callId, signal: candidate(line) });

  assert.deepEqual((await control('hold')).body, { holding: true, held: [], duplicates: 0, ackDrops: 0 });
  const quiet = heard(a, 'call:signal', 150);
  for (const line of lines.slice(0, 3)) assert.equal((await send(line)).ok, true, 'a held signal is acknowledged');
  assert.deepEqual(await quiet, []);
  assert.deepEqual((await log()).map((entry) => entry.status), ['held', 'held', 'held']);

  // Two of three out of order; the third stays, and a later signal queues behind it.
  let atAna = heard(a, 'call:signal', 150);
  const partial = await control('release', { order: [3, 1] });
  assert.deepEqual(partial.body, {
    released: [{ seq: 3, status: 'relayed', deliveries: 1 }, { seq: 1, status: 'relayed', deliveries: 1 }],
    holding: true, held: [2], duplicates: 0, ackDrops: 0,
  });
  assert.deepEqual((await atAna).map((event) => event.signal.candidate), [lines[2], lines[0]]);
  atAna = heard(a, 'call:signal', 150);
  await send(lines[3]);
  assert.deepEqual((await control('release')).body.released.map((entry) => entry.seq), [2, 4]);
  assert.deepEqual((await atAna).map((event) => event.signal.candidate), [lines[1], lines[3]]);

  // Holding is over: the next one goes at once.
  atAna = heard(a, 'call:signal', 150);
  await ack(r, 'call:signal', { callId, signal: { type: 'iceEnd', peerGeneration: 0 } });
  assert.equal((await atAna).length, 1);

  // keepHolding leaves the hold on with nothing held.
  await control('hold');
  assert.deepEqual((await control('release', { keepHolding: true })).body.holding, true);
  const refusals = [
    ['a seq not held', { order: [1] }, 400],
    ['a seq twice', { order: [6, 6] }, 400],
    ['no list', { order: 'all' }, 400],
    ['a bad flag', { keepHolding: 'yes' }, 400],
  ];
  await send(lines[0]);
  for (const [name, body, status] of refusals) assert.equal((await control('release', body)).status, status, name);
  assert.deepEqual((await control('release', { order: [6] })).body.released, [{ seq: 6, status: 'relayed', deliveries: 1 }],
    'a refused release leaves the held ones as they were');
});

test('a held signal never reaches a socket whose lease is gone or new', async (t) => {
  const { api, callId, a, r, rui, as, control, log } = await connectedCall(t);
  const atRui = heard(r, 'call:signal', 300);
  await control('hold');
  await ack(a, 'call:signal', { callId, signal: candidate('candidate:1 1 udp 9 10.2.0.1 5000 typ host') });
  // Rui gives his lease back and claims again on the same connection: a new lease, a new peer.
  assert.deepEqual(await ack(r, 'call:endpoint:release', { callId }), { ok: true });
  assert.equal((await ack(r, 'call:endpoint:claim', { callId })).ok, true);
  await ack(a, 'call:signal', { callId, signal: candidate('candidate:2 1 udp 9 10.2.0.2 5000 typ srflx') });
  const released = await control('release');
  assert.deepEqual(released.body.released, [{ seq: 1, status: 'dropped', deliveries: 0 }, { seq: 2, status: 'relayed', deliveries: 1 }]);
  assert.deepEqual((await atRui).map((event) => event.signal.candidate), ['candidate:2 1 udp 9 10.2.0.2 5000 typ srflx']);

  // A held signal of a call that ends is dropped with the call.
  await control('hold');
  await ack(a, 'call:signal', { callId, signal: { type: 'iceEnd', peerGeneration: 0 } });
  const quiet = heard(r, 'call:signal', 150);
  await as(rui)('POST', `/api/v1/calls/${callId}/end`);
  assert.equal((await control('release')).body.released.length, 0);
  assert.deepEqual(await quiet, []);
  assert.deepEqual((await log()).map((entry) => entry.status), ['dropped', 'relayed', 'dropped']);
  assert.equal((await control('hold')).status, 404, 'an ended call holds nothing');
  assert.equal((await api.request('POST', '/__dev/calls/signals/hold', { json: { callId: 'f'.repeat(24) } })).status, 404);
});

test('a signal delivered twice, and one whose acknowledgement is dropped', async (t) => {
  const { api, callId, a, r, control, log } = await connectedCall(t);
  const host = candidate('candidate:1 1 udp 9 10.3.0.1 5000 typ host');

  // Armed for Rui's next candidate: Ana's offer and Rui's iceEnd pass once.
  assert.equal((await control('duplicate', { fromUserId: RUI, type: 'iceCandidate' })).body.duplicates, 1);
  const atRui = heard(r, 'call:signal', 200);
  const atAna = heard(a, 'call:signal', 200);
  await ack(a, 'call:signal', { callId, signal: { type: 'offer', peerGeneration: 0, sdp: 'v=0' } });
  await ack(r, 'call:signal', { callId, signal: { type: 'iceEnd', peerGeneration: 0 } });
  const sent = await ack(r, 'call:signal', { callId, signal: host });
  await ack(r, 'call:signal', { callId, signal: host });
  assert.equal((await atRui).length, 1);
  const events = await atAna;
  assert.deepEqual(events.map((event) => event.signal.type), ['iceEnd', 'iceCandidate', 'iceCandidate', 'iceCandidate']);
  assert.deepEqual(events[1], events[2], 'the same event twice');
  assert.equal(events[1].eventId, sent.eventId);
  assert.notEqual(events[3].eventId, sent.eventId);

  // A dropped acknowledgement: the signal is relayed all the same, and only that one goes unanswered.
  assert.equal((await control('drop-ack', { type: 'iceEnd' })).body.ackDrops, 1);
  const relayed = next(r, 'call:signal');
  await assert.rejects(a.timeout(200).emitWithAck('call:signal', { callId, signal: { type: 'iceEnd', peerGeneration: 0 } }));
  assert.equal((await relayed).signal.type, 'iceEnd');
  assert.equal((await ack(a, 'call:signal', { callId, signal: { type: 'iceEnd', peerGeneration: 0 } })).ok, true);

  // Both faults on a held signal: delivered twice on release, its acknowledgement left out at once.
  await control('hold');
  await control('duplicate');
  await control('drop-ack');
  await assert.rejects(r.timeout(200).emitWithAck('call:signal', { callId, signal: host }));
  const twice = heard(a, 'call:signal', 200);
  await control('release');
  assert.equal((await twice).length, 2);

  const entries = await log();
  assert.deepEqual(entries.map((entry) => [entry.deliveries, entry.ackDropped]),
    [[1, false], [1, false], [2, false], [1, false], [1, true], [1, false], [2, true]]);
  const refusals = [
    ['an unknown type', { type: 'candidate' }],
    ['a sender that is no text', { fromUserId: 7 }],
    ['no call id', { callId: '' }],
  ];
  for (const [name, body] of refusals) {
    assert.equal((await api.request('POST', '/__dev/calls/signals/drop-ack', { json: { callId, ...body } })).status, 400, name);
  }

  // A reset forgets holds and armed faults.
  await control('hold');
  await control('duplicate');
  await api.request('POST', '/__dev/reset');
  assert.equal(api.server.calls._relays.size, 0);
});
