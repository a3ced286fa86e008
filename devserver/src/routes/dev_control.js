'use strict';

const net = require('node:net');
const { badRequest, conflict, forbidden } = require('../http/errors');
const { reply } = require('../http/respond');

// Control routes let tests and demo runs set up and inspect the backend. They can wipe
// and forge state, so they are mounted only with --dev-control and answer only to a
// process on this machine: the peer must be loopback, the Host must name loopback (a
// rebound DNS name would not), and a browser page (which sends Origin) is refused.
function register(router, { store, realtime, calls }) {
  router.post('/__dev/reset', guarded(() => {
    realtime.disconnectAll();
    store.reset();
    calls?.reset();
    return { reset: true };
  }));

  router.get('/__dev/state', guarded(() => ({
    ...store.snapshot(),
    connections: realtime.connections(),
    ...(calls ? { calls: calls.devState() } : {}),
  })));

  router.post('/__dev/seed', guarded(({ body }) => reply(201, seed(store, body ?? {}))));

  router.post('/__dev/emit', guarded(({ body }) => {
    const { userId, event } = body ?? {};
    if (typeof userId !== 'string' || typeof event !== 'string' || event.length === 0) {
      throw badRequest('emit needs "userId" and "event" strings.');
    }
    let args = [];
    if (body.args !== undefined) {
      if (!Array.isArray(body.args)) throw badRequest('"args" must be an array.');
      args = body.args;
    } else if (body.data !== undefined) {
      args = [body.data];
    }
    try {
      return { delivered: realtime.emitToUser(userId, event, args) };
    } catch (error) {
      // Socket.IO refuses its own reserved names ("connect", "disconnect", …).
      throw badRequest(error.message);
    }
  }));
}

// Validates the whole request before changing anything, so a refused seed leaves the
// store as it was.
function seed(store, body) {
  if (typeof body !== 'object' || Array.isArray(body)) throw badRequest('Seed body must be an object.');
  const users = body.users ?? [];
  const collections = body.collections ?? {};
  if (!Array.isArray(users)) throw badRequest('"users" must be an array.');
  if (typeof collections !== 'object' || Array.isArray(collections)) {
    throw badRequest('"collections" must be an object of arrays.');
  }

  const ids = new Set();
  const usernames = new Set();
  const tokens = new Set();
  users.forEach((user, index) => {
    if (typeof user !== 'object' || user === null || Array.isArray(user)) {
      throw badRequest(`users[${index}] must be an object.`);
    }
    if (typeof user.username !== 'string' || user.username.length === 0) {
      throw badRequest(`users[${index}].username must be a non-empty string.`);
    }
    if (user.id !== undefined && (typeof user.id !== 'string' || user.id.length === 0)) {
      throw badRequest(`users[${index}].id must be a non-empty string.`);
    }
    if (user.accessToken !== undefined && (typeof user.accessToken !== 'string' || user.accessToken.length === 0)) {
      throw badRequest(`users[${index}].accessToken must be a non-empty string.`);
    }
    if (store.findUserByUsername(user.username) || usernames.has(user.username)) {
      throw conflict(`Username ${user.username} is taken.`, { index });
    }
    if (user.id !== undefined && (store.getUser(user.id) || ids.has(user.id))) {
      throw conflict(`User id ${user.id} already exists.`, { index });
    }
    if (user.accessToken !== undefined && (store.authenticate(user.accessToken) || tokens.has(user.accessToken))) {
      throw conflict('Access token already in use.', { index });
    }
    usernames.add(user.username);
    if (user.id !== undefined) ids.add(user.id);
    if (user.accessToken !== undefined) tokens.add(user.accessToken);
  });
  for (const [name, records] of Object.entries(collections)) {
    if (!Array.isArray(records) || records.some((r) => typeof r !== 'object' || r === null || Array.isArray(r))) {
      throw badRequest(`collections.${name} must be an array of objects.`);
    }
    const existing = store.collection(name);
    const seen = new Set();
    for (const record of records) {
      if (record.id === undefined) continue;
      if (existing.has(record.id) || seen.has(record.id)) {
        throw conflict(`collections.${name} already has id ${record.id}.`);
      }
      seen.add(record.id);
    }
  }

  const generated = generatedMessages(body.generate);

  const seededUsers = users.map(({ accessToken, ...fields }) => {
    const user = store.addUser(fields);
    const session = store.createSession(user.id, { accessToken });
    return { ...user, accessToken: session.accessToken, sessionId: session.id };
  });
  const seededCollections = {};
  for (const [name, records] of Object.entries(collections)) {
    const target = store.collection(name);
    seededCollections[name] = records.map((fields) => {
      const { id, ...rest } = fields;
      const record = { id: id ?? store.newId(), ...rest };
      target.set(record.id, record);
      return record;
    });
  }
  for (const { conversationId, senderIds, count, startAt } of generated) {
    const messages = store.collection('chat_messages');
    for (let i = 0; i < count; i += 1) {
      const id = store.newId();
      messages.set(id, {
        id,
        conversationId,
        senderId: senderIds[i % senderIds.length],
        content: `Mensagem ${i + 1}`,
        createdAt: new Date(startAt + i * 1000).toISOString(),
      });
    }
  }
  const answer = { users: seededUsers, collections: seededCollections };
  if (body.generate !== undefined) {
    answer.generated = generated.map(({ conversationId, count }) => ({ conversationId, count }));
  }
  return answer;
}

// {"messages": [{"conversationId", "senderIds": [...], "count", "startAt"?}]}: an account far too
// large to send record by record (a history import measured end to end) is written by the server
// itself: count messages one second apart from startAt (an ISO time), the senders taking turns.
const MAX_GENERATED_MESSAGES = 1000000;

function generatedMessages(generate) {
  if (generate === undefined) return [];
  if (typeof generate !== 'object' || generate === null || Array.isArray(generate)
      || !Array.isArray(generate.messages)) {
    throw badRequest('"generate" must be {"messages": [...]}.');
  }
  let total = 0;
  return generate.messages.map((entry, index) => {
    const where = `generate.messages[${index}]`;
    const { conversationId, senderIds, count, startAt = '2026-01-01T00:00:00.000Z' } = entry ?? {};
    if (typeof conversationId !== 'string' || conversationId.length === 0) {
      throw badRequest(`${where}.conversationId must be a non-empty string.`);
    }
    if (!Array.isArray(senderIds) || senderIds.length === 0
        || senderIds.some((id) => typeof id !== 'string' || id.length === 0)) {
      throw badRequest(`${where}.senderIds must be a non-empty array of strings.`);
    }
    total += Number.isSafeInteger(count) ? count : 0;
    if (!Number.isSafeInteger(count) || count < 1 || total > MAX_GENERATED_MESSAGES) {
      throw badRequest(`${where}.count must be 1 to ${MAX_GENERATED_MESSAGES} in all.`);
    }
    const start = typeof startAt === 'string' ? Date.parse(startAt) : NaN;
    if (!Number.isFinite(start)) throw badRequest(`${where}.startAt must be an ISO time.`);
    return { conversationId, senderIds, count, startAt: start };
  });
}

// Wraps a control route's handler so that it answers only to a local process.
const guarded = (handler) => (ctx) => {
  assertLocalCaller(ctx.req);
  return handler(ctx);
};

function assertLocalCaller(req) {
  if (!isLoopbackAddress(req.socket.remoteAddress)) throw forbidden('Control routes answer only to loopback.');
  if (!isLoopbackHost(req.headers.host)) throw forbidden('Control routes need a loopback Host.');
  if (req.headers.origin !== undefined) throw forbidden('Control routes refuse browser requests.');
}

function isLoopbackAddress(address) {
  if (!address) return false;
  const plain = address.startsWith('::ffff:') ? address.slice(7) : address;
  if (net.isIPv4(plain)) return plain.startsWith('127.');
  return plain === '::1';
}

function isLoopbackHost(host) {
  if (!host) return false;
  const name = host.startsWith('[') ? host.slice(1, host.indexOf(']')) : host.replace(/:\d+$/, '');
  return name === 'localhost' || isLoopbackAddress(name);
}

module.exports = { register, isLoopbackAddress, isLoopbackHost, assertLocalCaller, guarded };
