'use strict';

const { HttpError } = require('./errors');

const DEFAULT_BODY_LIMIT = 1024 * 1024;

// Reads and parses a JSON request body. An empty body reads as undefined so routes
// can tell "nothing sent" from an explicit null.
async function readJsonBody(req, limit = DEFAULT_BODY_LIMIT) {
  const body = await readRawBody(req, limit);
  if (body.length === 0) return undefined;

  const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  if (type !== 'application/json' && !type.endsWith('+json')) {
    throw new HttpError(415, 'unsupported_media_type', 'Request bodies must be application/json.');
  }
  try {
    return JSON.parse(body.toString('utf8'));
  } catch (error) {
    throw new HttpError(400, 'invalid_json', 'Request body is not valid JSON.', { reason: error.message });
  }
}

// Reads a body as bytes within the limit: under the JSON reader, and alone for the few routes that
// take something other than JSON (a photo upload; they opt in with handler.rawBodyLimit).
async function readRawBody(req, limit) {
  const declared = req.headers['content-length'];
  if (declared !== undefined && Number(declared) > limit) throw tooLarge(limit);
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > limit) throw tooLarge(limit);
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

function tooLarge(limit) {
  return new HttpError(413, 'payload_too_large', 'Request body is too large.', { limitBytes: limit });
}

module.exports = { readJsonBody, readRawBody, DEFAULT_BODY_LIMIT };
