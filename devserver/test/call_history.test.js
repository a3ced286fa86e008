'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer, ManualTimers } = require('../testing/harness');

const ANA = 'a0a0a0a0a0a0a0a0a0a0a0a0';
const RUI = 'b0b0b0b0b0b0b0b0b0b0b0b0';
const EVA = 'c0c0c0c0c0c0c0c0c0c0c0c0';
const ITEM_KEYS = ['callId', 'peerUserId', 'direction', 'kind', 'status', 'createdAt', 'acceptedAt', 'declinedAt',
  'cancelledAt', 'missedAt', 'endedAt'];
const MS_STAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

async function setUp(t) {
  const api = await startServer({ devControl: true, timers: new ManualTimers() });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', {
    json: { users: [{ id: ANA, username: 'ana' }, { id: RUI, username: 'rui' }, { id: EVA, username: 'eva' }] },
  });
  const as = (token) => (method, path, json) => api.request(method, path, { json, headers: { authorization: `Bearer ${token}` } });
  const rest = Object.fromEntries(seeded.body.users.map((user) => [user.id, as(user.accessToken)]));
  return { api, ana: rest[ANA], rui: rest[RUI], eva: rest[EVA] };
}

const missedAt = (minute) => ({
  peerUserId: RUI, direction: 'incoming', kind: 'voice', status: 'missed',
  createdAt: `2024-05-01T10:${String(minute).padStart(2, '0')}:00.000Z`,
  missedAt: `2024-05-01T10:${String(minute).padStart(2, '0')}:45.000Z`,
});

// Every page from the first one on, following the cursors; → the pages' bodies.
async function allPages(rest) {
  const pages = [];
  let cursor = null;
  do {
    const path = cursor === null ? '/api/v1/calls/history' : `/api/v1/calls/history?after=${encodeURIComponent(cursor)}`;
    const page = await rest('GET', path);
    assert.equal(page.status, 200);
    pages.push(page.body);
    cursor = page.body.nextCursor;
  } while (cursor !== null && pages.length < 50);
  return pages;
}

test('finished calls of both sides are listed newest first in the exact item form', async (t) => {
  const ctx = await setUp(t);
  const place = async (from, to, kind) => (await from('POST', '/api/v1/calls', {
    clientCallId: `call-${crypto.randomBytes(16).toString('hex')}`, calleeUserId: to, kind,
  })).body;

  const declined = await place(ctx.ana, RUI, 'video');
  await ctx.rui('POST', `/api/v1/calls/${declined.callId}/decline`);
  const ended = await place(ctx.rui, ANA, 'voice');
  await ctx.ana('POST', `/api/v1/calls/${ended.callId}/accept`);
  await ctx.rui('POST', `/api/v1/calls/${ended.callId}/end`);
  // Still ringing: not history yet.
  await place(ctx.ana, EVA, 'voice');

  const { body } = await ctx.ana('GET', '/api/v1/calls/history');
  assert.deepEqual(Object.keys(body), ['items', 'nextCursor']);
  assert.equal(body.nextCursor, null);
  assert.deepEqual(body.items.map((item) => [item.callId, item.direction, item.kind, item.status, item.peerUserId]).sort(), [
    [declined.callId, 'outgoing', 'video', 'declined', RUI],
    [ended.callId, 'incoming', 'voice', 'ended', RUI],
  ].sort());
  for (const item of body.items) {
    assert.deepEqual(Object.keys(item), ITEM_KEYS);
    for (const key of ITEM_KEYS.slice(5)) assert.ok(item[key] === null || MS_STAMP.test(item[key]), `${key}: ${item[key]}`);
  }
  const times = body.items.map((item) => Date.parse(item.createdAt));
  assert.deepEqual(times, [...times].sort((a, b) => b - a));

  // The other participant sees the same call from the other side; someone else sees nothing of it.
  const rui = (await ctx.rui('GET', '/api/v1/calls/history')).body.items;
  assert.equal(rui.find((item) => item.callId === declined.callId).direction, 'incoming');
  assert.deepEqual((await ctx.eva('GET', '/api/v1/calls/history')).body.items, []);
});

test('seeded entries page by the page size with an opaque cursor and a null one at the end', async (t) => {
  const ctx = await setUp(t);
  const entries = Array.from({ length: 25 }, (_, minute) => missedAt(minute));
  const seeded = await ctx.api.request('POST', '/__dev/calls/history', { json: { userId: ANA, entries, pageSize: 10 } });
  assert.equal(seeded.status, 200);

  const pages = await allPages(ctx.ana);
  assert.deepEqual(pages.map((page) => page.items.length), [10, 10, 5]);
  assert.equal(pages[2].nextCursor, null);
  for (const page of pages.slice(0, 2)) assert.ok(typeof page.nextCursor === 'string' && page.nextCursor.length > 0);
  const listed = pages.flatMap((page) => page.items.map((item) => item.createdAt));
  assert.deepEqual(listed, entries.map((entry) => entry.createdAt).reverse());
  // A seeded entry reads back with its nulls filled in.
  assert.deepEqual(Object.keys(pages[0].items[0]), ITEM_KEYS);
  assert.equal(pages[0].items[0].acceptedAt, null);

  // A call that ends meanwhile is newer than everything: it does not shift the later pages.
  await ctx.api.request('POST', '/__dev/calls/history', { json: { userId: ANA, entries: [missedAt(59)] } });
  const second = await ctx.ana('GET', `/api/v1/calls/history?after=${pages[0].nextCursor}`);
  assert.deepEqual(second.body, pages[1]);
});

test('a cursor the server did not hand out is a validation error', async (t) => {
  const ctx = await setUp(t);
  const forged = Buffer.from('h1:abc:zz').toString('base64url');
  for (const after of ['', 'not a cursor', '%%%', forged, 'x'.repeat(200)]) {
    const answer = await ctx.ana('GET', `/api/v1/calls/history?after=${encodeURIComponent(after)}`);
    assert.equal(answer.status, 400, after);
    assert.equal(answer.body.error.code, 'VALIDATION_ERROR', after);
  }
});

test('the seeding route refuses entries that are not history items', async (t) => {
  const ctx = await setUp(t);
  const seed = (body) => ctx.api.request('POST', '/__dev/calls/history', { json: body });
  for (const body of [
    { userId: 'ffffffffffffffffffffffff', entries: [] },
    { userId: ANA, pageSize: 0 },
    { userId: ANA, entries: {} },
    { userId: ANA, entries: [{ ...missedAt(1), extra: 1 }] },
    { userId: ANA, entries: [{ ...missedAt(1), status: 'ended' }] },
    { userId: ANA, entries: [{ ...missedAt(1), createdAt: 'yesterday' }] },
    { userId: ANA, entries: [{ ...missedAt(1), peerUserId: 'rui' }] },
  ]) {
    assert.equal((await seed(body)).status, 400, JSON.stringify(body));
  }
  assert.deepEqual((await ctx.ana('GET', '/api/v1/calls/history')).body, { items: [], nextCursor: null });
  // The page size applies to every user's history.
  assert.deepEqual((await seed({ userId: ANA, entries: [missedAt(1), missedAt(2)], pageSize: 1 })).body,
    { userId: ANA, entries: 2, pageSize: 1 });
  const first = (await ctx.ana('GET', '/api/v1/calls/history')).body;
  assert.equal(first.items.length, 1);
  assert.notEqual(first.nextCursor, null);
});

test('a refusal names the history read explicitly, never by default', async (t) => {
  const ctx = await setUp(t);
  await ctx.api.request('POST', '/__dev/calls/refusals', { json: { code: 'SERVICE_UNAVAILABLE', status: 503 } });
  assert.equal((await ctx.ana('GET', '/api/v1/calls/history')).status, 200);
  await ctx.api.request('POST', '/__dev/calls/refusals', { json: { code: 'SERVICE_UNAVAILABLE', status: 503, routes: ['history'] } });
  const refused = await ctx.ana('GET', '/api/v1/calls/history');
  assert.equal(refused.status, 503);
  assert.equal(refused.body.error.code, 'SERVICE_UNAVAILABLE');
  assert.equal((await ctx.ana('GET', '/api/v1/calls/history')).status, 200);
});
