'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { reply } = require('../http/respond');
const { badRequest, forbidden, notFound } = require('../http/errors');
const { guarded } = require('./dev_control');
const { ChatData, newObjectId, nowIso, fail, validation } = require('./conversation_data');

// Uploads in three steps (a slot, the bytes streamed to the slot's target, completion) and
// downloads for the members of a conversation that carries the attachment. Bytes live in
// temporary files, never whole in memory, so large transfers can be measured against this server.
//   attachment_uploads  {id, ownerId, checksum, size, signature, local, received, completed}
//   attachment_transfer 'config' → {method: "PUT"|"LOCAL", origin?, bytesPerSecond?, hold?}
// While `hold` is set, completions wait (the client's note stays pending); the next config without
// it lets them go on, or answers them with UPLOAD_FAILED when it says {failHeld: true}.
// Failures queued by tests, per user: attachment_upload_failures {id: userId, create, put, complete},
// each a list of {status, code} taken one per request of that step.
const UPLOADS = 'attachment_uploads';
const TRANSFER = 'attachment_transfer';
const FAILURES = 'attachment_upload_failures';
const PHASES = ['create', 'put', 'complete'];
const KINDS = ['image', 'document', 'audio', 'video'];
const CREATE_KEYS = ['kind', 'fileName', 'mimeType', 'size', 'checksum', 'duration', 'voiceNote'];
const MAX_SIZE = 4 * 1024 * 1024 * 1024;
const CHECKSUM = /^sha256:[0-9a-f]{64}$/;

let folder = null;
function filesFolder() {
  if (!folder) {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'trivalo-devserver-attachments-'));
    const made = folder;
    process.once('exit', () => fs.rmSync(made, { recursive: true, force: true }));
  }
  return folder;
}
// Ids are ours (hex), so they are safe as file names.
const fileOf = (id) => path.join(filesFolder(), id);

function register(router, { store, realtime, devControl, onClose }) {
  const data = new ChatData(store, realtime);
  const uploads = () => store.collection(UPLOADS);
  const config = () => store.collection(TRANSFER).get('config') ?? { method: 'PUT' };
  // Throws the next failure queued for this user's uploads at this step, consuming it.
  const failIfQueued = (userId, phase) => {
    const failure = store.collection(FAILURES).get(userId)?.[phase]?.shift();
    if (failure) throw fail(failure.status, failure.code ?? 'UPLOAD_FAILED', 'Failure requested by a test.');
  };
  // The completions waiting for the hold to be lifted: each one's resolve(fail).
  const held = new Set();
  const waitWhileHeld = () => new Promise((resolve) => {
    held.add(resolve);
  });
  // A closing server answers what it held rather than leaving the requests open.
  onClose?.(() => {
    for (const resolve of held) resolve(true);
    held.clear();
  });

  router.post('/api/v1/attachments/uploads', ({ requireUser, body, req }) => {
    const user = requireUser();
    failIfQueued(user.id, 'create');
    const fields = readCreate(body);
    const at = nowIso();
    const id = newObjectId();
    const attachment = {
      id,
      ownerId: user.id,
      kind: fields.kind,
      status: 'pending',
      fileName: fields.fileName,
      mimeType: fields.mimeType,
      size: fields.size,
      version: 1,
      createdAt: at,
      updatedAt: at,
    };
    if (fields.duration !== undefined) attachment.duration = fields.duration;
    if (fields.voiceNote) attachment.voiceNote = true;
    data.attachments().set(id, attachment);
    const { method, origin } = config();
    const local = method === 'LOCAL';
    const signature = local ? null : crypto.randomBytes(16).toString('hex');
    uploads().set(id, {
      id, ownerId: user.id, checksum: fields.checksum, size: fields.size, signature, local, received: false,
      completed: false,
    });
    const base = origin ?? `http://${req.headers.host}`;
    const target = `${base}/api/v1/attachments/${id}/content${signature ? `?signature=${signature}` : ''}`;
    return reply(201, { attachment: wireOf(attachment), upload: { url: target, method, headers: {} } });
  });

  // The slot's target. A signed target needs its signature; a LOCAL one the owner's token.
  const receive = async ({ params, query, req, requireUser }) => {
    const upload = uploads().get(params.id);
    if (!upload) throw notFound('No upload slot with this id.');
    if (upload.local) {
      if (requireUser().id !== upload.ownerId) throw forbidden('Not your upload.');
    } else if (query.get('signature') !== upload.signature) {
      throw forbidden('Invalid upload signature.');
    }
    if (upload.completed) throw fail(409, 'UPLOAD_COMPLETED', 'This upload is already complete.');
    try {
      failIfQueued(upload.ownerId, 'put');
    } catch (error) {
      // The bytes are read and dropped so the client hears the answer rather than a reset.
      for await (const chunk of req) void chunk;
      throw error;
    }
    if (Number(req.headers['content-length']) !== upload.size) {
      throw validation('Content-Length must equal the declared size.');
    }
    const partial = `${fileOf(upload.id)}.part`;
    const out = fs.createWriteStream(partial);
    const hash = crypto.createHash('sha256');
    const pace = pacer(config().bytesPerSecond);
    let received = 0;
    try {
      for await (const chunk of req) {
        received += chunk.length;
        if (received > upload.size) throw validation('More bytes than the declared size.');
        hash.update(chunk);
        if (!out.write(chunk)) await once(out, 'drain');
        await pace(received);
      }
      out.end();
      await once(out, 'finish');
    } catch (error) {
      out.destroy();
      fs.rmSync(partial, { force: true });
      throw error;
    }
    if (received !== upload.size || `sha256:${hash.digest('hex')}` !== upload.checksum) {
      fs.rmSync(partial, { force: true });
      throw fail(422, 'CHECKSUM_MISMATCH', 'The bytes do not match the declared size and checksum.');
    }
    fs.renameSync(partial, fileOf(upload.id));
    upload.received = true;
    return { received: true };
  };
  receive.streamsBody = true;
  router.put('/api/v1/attachments/:id/content', receive);

  router.post('/api/v1/attachments/:id/complete', async ({ requireUser, params }) => {
    const user = requireUser();
    const upload = uploads().get(params.id);
    const attachment = data.attachments().get(params.id);
    if (!upload || !attachment || upload.ownerId !== user.id) throw notFound('No upload slot with this id.');
    if (!upload.received) throw fail(409, 'UPLOAD_INCOMPLETE', 'The file has not been received.');
    if (!upload.completed) failIfQueued(user.id, 'complete');
    if (config().hold && !upload.completed) {
      const failed = await waitWhileHeld();
      if (failed) throw fail(503, 'UPLOAD_FAILED', 'The upload could not be completed.');
    }
    if (!upload.completed) {
      upload.completed = true;
      attachment.status = 'uploaded';
      attachment.updatedAt = nowIso();
    }
    return wireOf(attachment);
  });

  router.get('/api/v1/attachments/:id/download', async ({ requireUser, params, req, res }) => {
    const user = requireUser();
    const attachment = data.attachments().get(params.id);
    if (!attachment) throw notFound('No attachment with this id.');
    if (!mayRead(data, user.id, attachment)) throw forbidden('Not a member of a conversation with this attachment.');
    const upload = uploads().get(params.id);
    if (!upload?.completed) throw notFound('This attachment has no file.');
    const file = fileOf(params.id);
    const { size } = fs.statSync(file);
    res.statusCode = 200;
    res.setHeader('Content-Type', attachment.mimeType);
    res.setHeader('Content-Length', size);
    res.setHeader('Cache-Control', 'private, no-store');
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    const pace = pacer(config().bytesPerSecond);
    let sent = 0;
    for await (const chunk of fs.createReadStream(file, { highWaterMark: 256 * 1024 })) {
      if (res.destroyed) return;
      sent += chunk.length;
      if (!res.write(chunk)) await Promise.race([once(res, 'drain'), once(res, 'close')]);
      await pace(sent);
    }
    res.end();
  });

  if (devControl) {
    // How later slots are answered: signed PUT targets or LOCAL ones, another origin in their
    // address, a bound on transfer speed both ways, and a hold on completions.
    router.post('/__dev/attachments', guarded(({ body }) => {
      const next = readConfig(body ?? {});
      store.collection(TRANSFER).set('config', next);
      if (!next.hold) {
        const failHeld = body?.failHeld === true;
        for (const resolve of held) resolve(failHeld);
        held.clear();
      }
      return { ...next, held: held.size };
    }));

    // Queues failures for a user's next uploads at one step: {userId, phase: "create"|"put"|
    // "complete", status, code?, times}. Each failing request answers `status` with `code` and
    // changes nothing, so the client's retry of that step goes through once they are used up.
    router.post('/__dev/attachments/failures', guarded(({ body }) => {
      const { userId, phase, status, code, times = 1 } = body ?? {};
      if (typeof userId !== 'string' || userId.length === 0) throw badRequest('"userId" must be a string.');
      if (!PHASES.includes(phase)) throw badRequest('"phase" must be create, put or complete.');
      if (!Number.isInteger(status) || status < 400 || status > 599) throw badRequest('"status" must be 400 to 599.');
      if (code !== undefined && typeof code !== 'string') throw badRequest('"code" must be a string.');
      if (!Number.isInteger(times) || times < 1 || times > 1000) throw badRequest('"times" must be 1 to 1000.');
      const queued = store.collection(FAILURES).get(userId) ?? { id: userId, create: [], put: [], complete: [] };
      for (let i = 0; i < times; i += 1) queued[phase].push({ status, code });
      store.collection(FAILURES).set(userId, queued);
      return { queued: queued[phase].length };
    }));
  }
}

// The owner, or a member of a conversation where a message carries the attachment.
function mayRead(data, userId, attachment) {
  if (attachment.ownerId === userId) return true;
  for (const message of data.messages().values()) {
    if (message.deletedAt || !(message.attachments ?? []).some((a) => a?.id === attachment.id)) continue;
    const conversation = data.conversations().get(message.conversationId);
    if ((conversation?.memberIds ?? []).includes(userId)) return true;
  }
  return false;
}

// An attached file laid down without the upload steps (seeds): the bytes in a file of their own,
// the record attached, and its upload complete, so members download it as any other → its wire.
function seedAttachedFile(store, {
  ownerId, kind, fileName, mimeType, bytes, width, height, duration, voiceNote, at = nowIso(),
}) {
  const id = newObjectId();
  fs.writeFileSync(fileOf(id), bytes);
  const attachment = {
    id, ownerId, kind, status: 'attached', fileName, mimeType, size: bytes.length, version: 1, createdAt: at, updatedAt: at,
  };
  if (width !== undefined) attachment.width = width;
  if (height !== undefined) attachment.height = height;
  if (duration !== undefined) attachment.duration = duration;
  if (voiceNote) attachment.voiceNote = true;
  store.collection('chat_attachments').set(id, attachment);
  store.collection(UPLOADS).set(id, {
    id, ownerId, checksum: `sha256:${crypto.createHash('sha256').update(bytes).digest('hex')}`, size: bytes.length,
    signature: null, local: false, received: true, completed: true,
  });
  return wireOf(attachment);
}

function wireOf(attachment) {
  const { ownerId, ...wire } = attachment;
  return wire;
}

function readCreate(body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw validation('Body must be an object.');
  const unknown = Object.keys(body).filter((key) => !CREATE_KEYS.includes(key));
  if (unknown.length > 0) {
    throw validation(`Unrecognized key(s) in object: ${unknown.map((key) => `'${key}'`).join(', ')}`);
  }
  const { kind, fileName, mimeType, size, checksum, duration, voiceNote } = body;
  if (!KINDS.includes(kind)) throw validation('"kind" must be image, document, audio or video.');
  if (typeof fileName !== 'string' || fileName.trim().length === 0) throw validation('"fileName" is required.');
  if (typeof mimeType !== 'string' || mimeType.trim().length === 0) throw validation('"mimeType" is required.');
  if (!Number.isInteger(size) || size < 1 || size > MAX_SIZE) throw validation('"size" must be a positive integer.');
  if (typeof checksum !== 'string' || !CHECKSUM.test(checksum)) throw validation('"checksum" must be sha256:<hex>.');
  if (duration !== undefined && (!Number.isInteger(duration) || duration < 0)) {
    throw validation('"duration" must be a non-negative integer.');
  }
  if (voiceNote !== undefined && voiceNote !== true) throw validation('"voiceNote" must be true when present.');
  return { kind, fileName: fileName.trim(), mimeType: mimeType.trim(), size, checksum, duration, voiceNote };
}

function readConfig(body) {
  const { method = 'PUT', origin, bytesPerSecond, hold, failHeld } = body;
  if (method !== 'PUT' && method !== 'LOCAL') throw badRequest('"method" must be PUT or LOCAL.');
  if (origin !== undefined && (typeof origin !== 'string' || !/^https?:\/\/[^/]+$/.test(origin))) {
    throw badRequest('"origin" must be scheme://host[:port].');
  }
  if (bytesPerSecond !== undefined && (!Number.isInteger(bytesPerSecond) || bytesPerSecond < 1)) {
    throw badRequest('"bytesPerSecond" must be a positive integer.');
  }
  if (hold !== undefined && typeof hold !== 'boolean') throw badRequest('"hold" must be true or false.');
  if (failHeld !== undefined && (typeof failHeld !== 'boolean' || hold === true)) {
    throw badRequest('"failHeld" must be true or false, and only ends a hold.');
  }
  const config = { method };
  if (hold) config.hold = true;
  if (origin !== undefined) config.origin = origin;
  if (bytesPerSecond !== undefined) config.bytesPerSecond = bytesPerSecond;
  return config;
}

// Waits so that `done` bytes take at least done / bytesPerSecond seconds from the first call.
function pacer(bytesPerSecond) {
  if (!bytesPerSecond) return async () => {};
  const start = Date.now();
  return async (done) => {
    const due = start + (done / bytesPerSecond) * 1000;
    const wait = due - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
  };
}

module.exports = { register, seedAttachedFile, pacer };
