'use strict';

const { badRequest, HttpError } = require('../http/errors');
const { guarded } = require('./dev_control');
const { fail, nowIso } = require('./conversation_data');
const { readPoint } = require('./locations');
const { solidPng } = require('../demo');

// The map services' settings, in `map_settings` under "settings": which provider the previews
// and address lookups pretend to be, whether previews are rendered, and failures a test asked
// for (route name → HTTP status). Tile requests are logged in `map_tile_log`.
const SETTINGS = 'map_settings';
const TILE_LOG = 'map_tile_log';
const PROVIDERS = ['openstreetmap', 'google'];
const FAILABLE = ['config', 'preview', 'place', 'nearby', 'tiles'];
const DEFAULTS = { provider: 'openstreetmap', staticPreviews: false, fail: {} };
const MAX_ZOOM = 19;
const TILE_SIDE = 256;
const PREVIEW_SIDE = 96;
const NEARBY_RADIUS_METERS = 2000;
const PLACE_RADIUS_METERS = 500;
const MAX_NEARBY = 30;

// Named places around the demo's shared point, for the nearby list and address lookups.
const PLACES = [
  { name: 'Café Central', latitude: -23.56162, longitude: -46.65602, address: 'Avenida Central, 1578 - Bela Vista, São Paulo - SP' },
  { name: 'Padaria Bela Vista', latitude: -23.56250, longitude: -46.65475, address: 'Rua das Palmeiras, 210 - Bela Vista, São Paulo - SP' },
  { name: 'Praça das Flores', latitude: -23.55980, longitude: -46.65790, address: 'Praça das Flores - Cerqueira César, São Paulo - SP' },
  { name: 'Livraria da Esquina', latitude: -23.56420, longitude: -46.65250, address: 'Rua do Livro, 45 - Paraíso, São Paulo - SP' },
  { name: 'Mercado do Bairro', latitude: -23.55710, longitude: -46.66140, address: 'Rua da Feira, 890 - Consolação, São Paulo - SP' },
  { name: 'Parque dos Ipês', latitude: -23.56890, longitude: -46.64800, address: 'Alameda dos Ipês, 12 - Paraíso, São Paulo - SP' },
];

// Great-circle distance on the mean earth radius.
function distanceMeters(a, b) {
  const rad = Math.PI / 180;
  const dLat = (b.latitude - a.latitude) * rad;
  const dLon = (b.longitude - a.longitude) * rad;
  const h = Math.sin(dLat / 2) ** 2
    + Math.cos(a.latitude * rad) * Math.cos(b.latitude * rad) * Math.sin(dLon / 2) ** 2;
  return 2 * 6371008.8 * Math.asin(Math.min(1, Math.sqrt(h)));
}

// A tile's colour follows its address, so neighbours and zoom levels differ visibly in a picture
// and a test can tell which tile an image came from.
function tileColour(z, x, y) {
  return [40 + ((x * 37 + z * 11) % 180), 40 + ((y * 53 + z * 7) % 180), 60 + ((z * 29 + x + y) % 160)];
}

// → {z, x, y} of a tile path's parts, or null when no such tile exists.
function readTile({ z, x, file }) {
  const found = /^(\d{1,7})\.png$/.exec(file);
  if (!found || !/^\d{1,2}$/.test(z) || !/^\d{1,7}$/.test(x)) return null;
  const tile = { z: Number(z), x: Number(x), y: Number(found[1]) };
  const side = 2 ** tile.z;
  return tile.z <= MAX_ZOOM && tile.x < side && tile.y < side ? tile : null;
}

// The map configuration, a static preview image, an address, nearby places and the map tiles.
function register(router, { store, devControl }) {
  const settings = () => store.collection(SETTINGS).get('settings') ?? { id: 'settings', ...DEFAULTS };
  const tileLog = () => store.collection(TILE_LOG);
  const failIfAsked = (route) => {
    const status = settings().fail[route];
    if (status !== undefined) throw fail(status, 'MAP_SERVICE_FAILED', 'Failure requested by a test.');
  };
  const pointOf = (body) => {
    if (typeof body !== 'object' || body === null || Array.isArray(body)) {
      throw new HttpError(422, 'VALIDATION_ERROR', 'The body must be an object.');
    }
    return readPoint(body);
  };

  router.get('/api/v1/maps/config', ({ requireUser }) => {
    requireUser();
    failIfAsked('config');
    const { provider, staticPreviews } = settings();
    return { provider, staticPreviews };
  });

  router.post('/api/v1/maps/preview', ({ requireUser, body }) => {
    requireUser();
    failIfAsked('preview');
    const point = pointOf(body);
    const { provider, staticPreviews } = settings();
    if (!staticPreviews) throw fail(404, 'MAP_PREVIEWS_DISABLED', 'This server renders no map previews.');
    const [r, g, b] = tileColour(12, Math.round((point.longitude + 180) * 10), Math.round((point.latitude + 90) * 10));
    const colour = body.dark === true ? [r >> 2, g >> 2, b >> 2] : [r, g, b];
    return { provider, image: solidPng(PREVIEW_SIDE, colour).toString('base64') };
  });

  // The seeded place next to the point gives its address; elsewhere the address is blank.
  router.post('/api/v1/maps/place', ({ requireUser, body }) => {
    requireUser();
    failIfAsked('place');
    const point = pointOf(body);
    const nearest = PLACES.map((place) => ({ place, distance: distanceMeters(point, place) }))
      .filter(({ distance }) => distance <= PLACE_RADIUS_METERS)
      .sort((a, b) => a.distance - b.distance)[0];
    return { provider: settings().provider, address: nearest ? nearest.place.address : '' };
  });

  // Nearby places always come from the open-data geocoder, whatever serves the previews.
  router.post('/api/v1/maps/nearby', ({ requireUser, body }) => {
    requireUser();
    failIfAsked('nearby');
    const point = pointOf(body);
    const places = PLACES.map(({ name, latitude, longitude }) => ({
      name, latitude, longitude, distanceMeters: distanceMeters(point, { latitude, longitude }),
    }))
      .filter((place) => place.distanceMeters <= NEARBY_RADIUS_METERS)
      .sort((a, b) => a.distanceMeters - b.distanceMeters)
      .slice(0, MAX_NEARBY);
    return { provider: 'openstreetmap', places };
  });

  // Tiles answer anyone (a map sends no credentials) and are never cached, so the log shows every
  // tile a client really asked for.
  router.get('/tiles/:z/:x/:file', ({ req, res, params }) => {
    const tile = readTile(params);
    const status = tile ? (settings().fail.tiles ?? 200) : 404;
    const at = nowIso();
    const id = String(tileLog().size + 1);
    tileLog().set(id, {
      id,
      path: `/tiles/${params.z}/${params.x}/${params.file}`,
      ...(tile ?? {}),
      status,
      at,
      userAgent: req.headers['user-agent'] ?? null,
      authorization: req.headers.authorization !== undefined,
      cookie: req.headers.cookie !== undefined,
    });
    if (status !== 200) throw fail(status, tile ? 'TILE_FAILED' : 'TILE_NOT_FOUND', tile ? 'Failure requested by a test.' : 'No such tile.');
    const png = solidPng(TILE_SIDE, tileColour(tile.z, tile.x, tile.y));
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': png.length, 'Cache-Control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : png);
    return undefined;
  });

  if (!devControl) return;

  router.get('/__dev/maps', guarded(() => {
    const { id, ...current } = settings();
    return { ...current, tiles: [...tileLog().values()] };
  }));

  // {provider?, staticPreviews?, fail?, clearTileLog?}: `fail` maps route names (config, preview,
  // place, nearby, tiles) to the HTTP status they fail with, or is null for no failures; a bare
  // status fails the tiles alone.
  router.post('/__dev/maps', guarded(({ body }) => {
    if (typeof body !== 'object' || body === null || Array.isArray(body)) throw badRequest('The body must be an object.');
    const next = { ...settings() };
    if (body.provider !== undefined) {
      if (!PROVIDERS.includes(body.provider)) throw badRequest(`"provider" must be one of ${PROVIDERS.join(', ')}.`);
      next.provider = body.provider;
    }
    if (body.staticPreviews !== undefined) {
      if (typeof body.staticPreviews !== 'boolean') throw badRequest('"staticPreviews" must be a boolean.');
      next.staticPreviews = body.staticPreviews;
    }
    if (body.fail !== undefined) next.fail = readFailures(body.fail);
    store.collection(SETTINGS).set('settings', next);
    if (body.clearTileLog === true) tileLog().clear();
    const { id, ...current } = next;
    return current;
  }));
}

function readFailures(value) {
  if (value === null) return {};
  const failures = typeof value === 'number' ? { tiles: value } : value;
  if (typeof failures !== 'object' || Array.isArray(failures)) throw badRequest('"fail" must be null, a status or an object.');
  for (const [route, status] of Object.entries(failures)) {
    if (!FAILABLE.includes(route)) throw badRequest(`"fail" names an unknown route: ${route}.`);
    if (!Number.isInteger(status) || status < 400 || status > 599) throw badRequest(`"fail.${route}" must be an HTTP status 400–599.`);
  }
  return { ...failures };
}

module.exports = { register, distanceMeters, tileColour, PLACES };
