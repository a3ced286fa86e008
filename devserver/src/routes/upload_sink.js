'use strict';

const crypto = require('node:crypto');
const { badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');

// A place to stream any body to: it answers how many bytes arrived and their SHA-256, keeping
// none of them. `?chunkDelayMs=N` waits N ms after each chunk it takes, so a client test can
// change its file while the upload is still running.
const MAX_CHUNK_DELAY_MS = 10000;

function register(router, { devControl }) {
  if (!devControl) return;
  const sink = guarded(async ({ req, query }) => {
    const delay = readDelay(query.get('chunkDelayMs'));
    const hash = crypto.createHash('sha256');
    let bytes = 0;
    try {
      for await (const chunk of req) {
        bytes += chunk.length;
        hash.update(chunk);
        if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
      }
    } catch (error) {
      // A client that gave up mid-body is no failure of ours; there is nobody left to answer.
      if (req.destroyed) return undefined;
      throw error;
    }
    return { bytes, sha256: hash.digest('hex') };
  });
  sink.streamsBody = true;
  router.put('/__dev/upload-sink', sink);
}

function readDelay(text) {
  if (text === null) return 0;
  const delay = Number(text);
  if (!/^\d+$/.test(text) || delay > MAX_CHUNK_DELAY_MS) {
    throw badRequest(`"chunkDelayMs" must be an integer from 0 to ${MAX_CHUNK_DELAY_MS}.`);
  }
  return delay;
}

module.exports = { register };
