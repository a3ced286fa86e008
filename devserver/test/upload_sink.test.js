'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer } = require('../testing/harness');

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// A body sent in the given pieces, each handed over only once the previous one was taken.
function streamed(pieces) {
  let next = 0;
  return new ReadableStream({
    pull(controller) {
      if (next < pieces.length) controller.enqueue(pieces[next++]);
      else controller.close();
    },
  });
}

test('the upload sink answers the length and digest of what it received', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  const put = async (query, body) => {
    const response = await fetch(`${api.url}/__dev/upload-sink${query}`, { method: 'PUT', body, duplex: 'half' });
    return { status: response.status, body: await response.json() };
  };

  const bytes = crypto.randomBytes(3 * 1024 * 1024 + 5);
  const pieces = [bytes.subarray(0, 1), bytes.subarray(1, 70000), bytes.subarray(70000)];
  const cases = [
    ['a whole body', '', bytes],
    ['a body in pieces', '', streamed(pieces)],
    ['a body in pieces, each one delayed', '?chunkDelayMs=5', streamed(pieces)],
    ['an empty body', '', new Uint8Array(0)],
  ];
  for (const [name, query, body] of cases) {
    const expected = body instanceof ReadableStream ? bytes : Buffer.from(body);
    assert.deepEqual(await put(query, body), { status: 200, body: { bytes: expected.length, sha256: sha256(expected) } },
      name);
  }

  for (const query of ['?chunkDelayMs=-1', '?chunkDelayMs=1.5', '?chunkDelayMs=x', '?chunkDelayMs=10001']) {
    const answer = await put(query, bytes.subarray(0, 10));
    assert.equal(answer.status, 400, query);
    assert.equal(answer.body.error.code, 'invalid_request');
  }
});

test('the upload sink exists only with --dev-control', async (t) => {
  const api = await startServer({ devControl: false });
  t.after(() => api.stop());
  const response = await fetch(`${api.url}/__dev/upload-sink`, { method: 'PUT', body: 'x' });
  assert.equal(response.status, 404);
});
