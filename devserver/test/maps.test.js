'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { startServer } = require('../testing/harness');

const ANA = 'a7a7a7a7a7a7a7a7a7a7a7a7';
// The demo's shared point; the seeded places lie around it.
const DEMO_POINT = { latitude: -23.561414, longitude: -46.655881 };

async function setUp(t, options = { devControl: true }) {
  const api = await startServer(options);
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana', accessToken: 'token-ana' }] } });
  const ana = (method, path, json) => api.request(method, path, { json, headers: { authorization: 'Bearer token-ana' } });
  const maps = (json) => api.request('POST', '/__dev/maps', { json });
  return { api, ana, maps, seeded };
}

// → {width, height, colour of the first pixel} of an 8-bit RGB PNG, checking its chunks' framing.
function readPng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let at = 8;
  const chunks = {};
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('ascii', at + 4, at + 8);
    chunks[type] = Buffer.concat([chunks[type] ?? Buffer.alloc(0), bytes.subarray(at + 8, at + 8 + length)]);
    at += 12 + length;
  }
  assert.ok(chunks.IEND !== undefined);
  const width = chunks.IHDR.readUInt32BE(0);
  const height = chunks.IHDR.readUInt32BE(4);
  const pixels = zlib.inflateSync(chunks.IDAT);
  assert.equal(pixels.length, height * (1 + width * 3));
  return { width, height, colour: [...pixels.subarray(1, 4)] };
}

const tile = async (api, path, headers = {}) => {
  const response = await fetch(api.url + path, { headers });
  return { status: response.status, type: response.headers.get('content-type'), bytes: Buffer.from(await response.arrayBuffer()) };
};

test('configuration, previews and addresses follow the control route in both provider settings', async (t) => {
  const { api, ana, maps } = await setUp(t);
  assert.deepEqual((await ana('GET', '/api/v1/maps/config')).body, { provider: 'openstreetmap', staticPreviews: false });
  assert.equal((await ana('POST', '/api/v1/maps/preview', { ...DEMO_POINT, dark: false })).status, 404);
  assert.equal((await ana('POST', '/api/v1/maps/place', DEMO_POINT)).body.provider, 'openstreetmap');

  assert.equal((await maps({ provider: 'google', staticPreviews: true })).status, 200);
  assert.deepEqual((await ana('GET', '/api/v1/maps/config')).body, { provider: 'google', staticPreviews: true });
  const light = (await ana('POST', '/api/v1/maps/preview', { ...DEMO_POINT, dark: false })).body;
  const dark = (await ana('POST', '/api/v1/maps/preview', { ...DEMO_POINT, dark: true })).body;
  assert.equal(light.provider, 'google');
  const image = readPng(Buffer.from(light.image, 'base64'));
  assert.ok(image.width <= 256 && light.image.length < 1048576);
  assert.notDeepEqual(readPng(Buffer.from(dark.image, 'base64')).colour, image.colour, 'dark previews look dark');

  const address = (await ana('POST', '/api/v1/maps/place', DEMO_POINT)).body;
  assert.equal(address.provider, 'google');
  assert.match(address.address, /São Paulo/);
  assert.deepEqual((await ana('POST', '/api/v1/maps/place', { latitude: 48.85, longitude: 2.35 })).body,
    { provider: 'google', address: '' }, 'far from every seeded place there is no address');

  const refused = [
    ['no token', () => api.request('GET', '/api/v1/maps/config'), 401],
    ['latitude 91', () => ana('POST', '/api/v1/maps/place', { latitude: 91, longitude: 0 }), 422],
    ['no body', () => ana('POST', '/api/v1/maps/nearby'), 422],
    ['an unknown provider', () => maps({ provider: 'Google' }), 400],
    ['staticPreviews as text', () => maps({ staticPreviews: 'true' }), 400],
    ['an unknown failing route', () => maps({ fail: { photos: 500 } }), 400],
  ];
  for (const [name, send, status] of refused) assert.equal((await send()).status, status, name);
});

test('nearby places: the seeded ones around a point, nearest first, from the open-data geocoder', async (t) => {
  const { ana, maps } = await setUp(t);
  await maps({ provider: 'google' });
  const answer = (await ana('POST', '/api/v1/maps/nearby', DEMO_POINT)).body;
  assert.equal(answer.provider, 'openstreetmap');
  assert.ok(answer.places.length >= 3);
  const distances = answer.places.map((place) => place.distanceMeters);
  assert.deepEqual(distances, [...distances].sort((a, b) => a - b));
  assert.equal(answer.places[0].name, 'Café Central');
  assert.ok(distances[0] > 10 && distances[0] < 100, `the nearest is a short walk away (${distances[0]} m)`);
  for (const place of answer.places) assert.deepEqual(Object.keys(place), ['name', 'latitude', 'longitude', 'distanceMeters']);
  assert.deepEqual((await ana('POST', '/api/v1/maps/nearby', { latitude: 0, longitude: 0 })).body.places, []);
});

test('tiles: a 256 px PNG coloured by its address, logged with what the client sent', async (t) => {
  const { api, maps } = await setUp(t);
  const first = await tile(api, '/tiles/3/2/5.png', { 'user-agent': 'MapClient/1 (Trivalo)' });
  assert.equal(first.status, 200);
  assert.equal(first.type, 'image/png');
  const image = readPng(first.bytes);
  assert.deepEqual([image.width, image.height], [256, 256]);
  const neighbours = ['/tiles/3/3/5.png', '/tiles/3/2/6.png', '/tiles/4/2/5.png'];
  for (const path of neighbours) {
    assert.notDeepEqual(readPng((await tile(api, path)).bytes).colour, image.colour, path);
  }
  assert.deepEqual(readPng((await tile(api, '/tiles/3/2/5.png')).bytes).colour, image.colour, 'the same tile looks the same');

  const missing = ['/tiles/3/8/0.png', '/tiles/20/0/0.png', '/tiles/1/0/0.jpg', '/tiles/a/0/0.png', '/tiles/-1/0/0.png'];
  for (const path of missing) assert.equal((await tile(api, path)).status, 404, path);
  await tile(api, '/tiles/0/0/0.png', { authorization: 'Bearer x', cookie: 'a=b' });

  const log = (await api.request('GET', '/__dev/maps')).body.tiles;
  assert.deepEqual(log[0], {
    id: '1', path: '/tiles/3/2/5.png', z: 3, x: 2, y: 5, status: 200, at: log[0].at,
    userAgent: 'MapClient/1 (Trivalo)', authorization: false, cookie: false,
  });
  assert.equal(log.length, 1 + neighbours.length + 1 + missing.length + 1);
  assert.deepEqual([log.at(-1).authorization, log.at(-1).cookie], [true, true]);

  await maps({ fail: 503, clearTileLog: true });
  assert.equal((await tile(api, '/tiles/1/1/1.png')).status, 503);
  assert.deepEqual((await api.request('GET', '/__dev/maps')).body.tiles.map((e) => [e.path, e.status]), [['/tiles/1/1/1.png', 503]]);
  await maps({ fail: null });
  assert.equal((await tile(api, '/tiles/1/1/1.png')).status, 200);
});

test('the failure knob fails the routes it names and keeps the settings it does not', async (t) => {
  const { ana, maps } = await setUp(t);
  await maps({ provider: 'google', staticPreviews: true, fail: { config: 500, nearby: 429 } });
  assert.equal((await ana('GET', '/api/v1/maps/config')).status, 500);
  assert.equal((await ana('POST', '/api/v1/maps/nearby', DEMO_POINT)).status, 429);
  assert.equal((await ana('POST', '/api/v1/maps/preview', DEMO_POINT)).status, 200);
  await maps({ fail: null });
  assert.deepEqual((await ana('GET', '/api/v1/maps/config')).body, { provider: 'google', staticPreviews: true });
});

test('without dev control there are no map control routes, and a reset restores the defaults', async (t) => {
  const plain = await startServer();
  t.after(() => plain.stop());
  assert.equal((await plain.request('POST', '/__dev/maps', { json: { provider: 'google' } })).status, 404);
  assert.equal((await tile(plain, '/tiles/0/0/0.png')).status, 200, 'tiles need no control routes');

  const { api, ana, maps } = await setUp(t);
  await maps({ provider: 'google', staticPreviews: true });
  await api.request('POST', '/__dev/reset');
  await api.request('POST', '/__dev/seed', { json: { users: [{ id: ANA, username: 'ana', accessToken: 'token-ana' }] } });
  assert.deepEqual((await ana('GET', '/api/v1/maps/config')).body, { provider: 'openstreetmap', staticPreviews: false });
});
