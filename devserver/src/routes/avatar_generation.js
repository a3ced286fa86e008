'use strict';

const crypto = require('node:crypto');
const zlib = require('node:zlib');
const { HttpError, badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');

// Server-made profile pictures: the signed-in user describes one and gets a PNG back, drawn here
// from the description (the same words always give the same picture). The control route turns
// the feature off, delays the answer or makes it fail; its settings live in the store collection
// 'avatarGeneration' (id 'settings'), so /__dev/reset restores the defaults.
const SETTINGS = 'avatarGeneration';
const DEFAULTS = { id: 'settings', enabled: true, delayMs: 0, failStatus: null, failCode: null };
const MAX_PROMPT = 500;
const SIZE = 128;

function register(router, { store, devControl }) {
  const settings = () => store.collection(SETTINGS).get('settings') ?? DEFAULTS;

  router.get('/api/v1/profile/me/avatar-generation', ({ requireUser }) => {
    requireUser();
    return { enabled: settings().enabled };
  });

  router.post('/api/v1/profile/me/avatar-generation', async ({ requireUser, body, res }) => {
    requireUser();
    const current = settings();
    if (current.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, current.delayMs));
    if (!current.enabled) throw new HttpError(503, 'generation_disabled', 'Image creation is off.');
    if (current.failStatus) {
      throw new HttpError(current.failStatus, current.failCode ?? 'generation_failed', 'Failure set up by the control route.');
    }
    const prompt = typeof body?.prompt === 'string' ? body.prompt.trim() : '';
    if (prompt.length === 0 || prompt.length > MAX_PROMPT) {
      throw new HttpError(422, 'invalid_prompt', `The prompt must have 1 to ${MAX_PROMPT} characters.`);
    }
    const png = drawPicture(prompt);
    res.statusCode = 200;
    res.setHeader('Content-Type', 'image/png');
    res.setHeader('Content-Length', png.length);
    res.setHeader('Cache-Control', 'no-store');
    res.end(png);
  });

  if (!devControl) return;

  // {enabled?, delayMs?, failStatus? (400-599 or null), failCode?}: the fields not given keep
  // their values.
  router.post('/__dev/avatar-generation', guarded(({ body }) => {
    const next = { ...settings() };
    const given = body ?? {};
    if (given.enabled !== undefined) {
      if (typeof given.enabled !== 'boolean') throw badRequest('"enabled" must be a boolean.');
      next.enabled = given.enabled;
    }
    if (given.delayMs !== undefined) {
      if (!Number.isSafeInteger(given.delayMs) || given.delayMs < 0 || given.delayMs > 60000) {
        throw badRequest('"delayMs" must be 0 to 60000.');
      }
      next.delayMs = given.delayMs;
    }
    if (given.failStatus !== undefined) {
      if (given.failStatus !== null && (!Number.isSafeInteger(given.failStatus) || given.failStatus < 400
          || given.failStatus > 599)) {
        throw badRequest('"failStatus" must be 400 to 599, or null.');
      }
      next.failStatus = given.failStatus;
    }
    if (given.failCode !== undefined) {
      if (given.failCode !== null && typeof given.failCode !== 'string') throw badRequest('"failCode" must be a string.');
      next.failCode = given.failCode;
    }
    store.collection(SETTINGS).set('settings', next);
    const { id, ...shown } = next;
    return shown;
  }));
}

// A disc on a background with diagonal bands, its colours taken from the description's digest.
function drawPicture(prompt) {
  const digest = crypto.createHash('sha256').update(prompt).digest();
  const background = [digest[0], digest[1], digest[2]];
  const band = [255 - digest[0], 255 - digest[1], 255 - digest[2]];
  const disc = [digest[3], digest[4], digest[5]];
  const bandWidth = 6 + (digest[6] % 12);
  const radius = SIZE * (0.25 + (digest[7] % 16) / 100);
  const rows = [];
  for (let y = 0; y < SIZE; y += 1) {
    const row = Buffer.alloc(1 + SIZE * 3);  // filter byte 0, then RGB
    for (let x = 0; x < SIZE; x += 1) {
      const dx = x - SIZE / 2;
      const dy = y - SIZE / 2;
      let colour = Math.floor((x + y) / bandWidth) % 2 === 0 ? background : band;
      if (dx * dx + dy * dy <= radius * radius) colour = disc;
      row.set(colour, 1 + x * 3);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(SIZE, 0);
  header.writeUInt32BE(SIZE, 4);
  header[8] = 8;  // bit depth
  header[9] = 2;  // RGB
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

module.exports = { register, drawPicture };
