'use strict';

const crypto = require('node:crypto');
const { HttpError } = require('./http/errors');
const { CallScreens } = require('./call_screen');

// One-to-one calls: the call records and their rules, and each accepted call's realtime side
// (endpoint leases, signaling, peer generations, media mode and its physical application). REST
// and socket handlers both call into CallService; everything a test may reset lives in the store's
// `direct_calls` collection, while the timers that end ringing and leases live here and look the
// call up again when they fire (a reset or a newer lease makes them do nothing).

const CALLS = 'direct_calls';
const MAX_COUNTER = Number.MAX_SAFE_INTEGER;
const OBJECT_ID = /^[a-fA-F0-9]{24}$/;
const LOWER_UUID = /^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$/;
const STRICT_UUID = /^([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-8][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}|00000000-0000-0000-0000-000000000000|[fF]{8}-[fF]{4}-[fF]{4}-[fF]{4}-[fF]{12})$/;
const KINDS = ['voice', 'video'];
const MODES = ['audio', 'video'];
const LIVE = ['ringing', 'accepted'];

const DEFAULTS = {
  ringingMs: 45000,
  leaseMs: 60000,
  turnTtlSeconds: 600,
  turnUrls: ['turn:127.0.0.1:3478?transport=udp', 'turn:127.0.0.1:3478?transport=tcp'],
  answerAfterMs: 2000,
  endAfterMs: 20000,
  screenInviteMs: 30000,
};

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isCounter = (value, min = 0) => Number.isSafeInteger(value) && value >= min && value <= MAX_COUNTER;
const hasExactKeys = (value, keys) => isObject(value) && Object.keys(value).length === keys.length
  && keys.every((key) => Object.prototype.hasOwnProperty.call(value, key));
const isText = (value, max) => typeof value === 'string' && value.length > 0 && value.length <= max;
const stamp = (ms) => new Date(ms).toISOString();
const digest = (value) => crypto.createHash('sha256').update(JSON.stringify(value)).digest('base64');

// The relay log keeps what a test needs to see the order and kind of what passed, never the
// descriptions or candidate texts themselves (they carry addresses).
const CANDIDATE_TYPES = ['host', 'srflx', 'prflx', 'relay'];
const SIGNAL_LOG_LIMIT = 1000;

// → the "typ" of an ICE candidate line: one of the known types, "other" for anything else named
// there (never echoed), null when the line names none.
function candidateTypeOf(candidate) {
  const match = /(?:^|\s)typ\s+(\S+)/.exec(candidate);
  if (!match) return null;
  return CANDIDATE_TYPES.includes(match[1]) ? match[1] : 'other';
}

// A refusal of a socket request; `code` is the wire code, `message` a short English text.
class CallRefusal extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}
const refuse = (code, message) => new CallRefusal(code, message);

const REST_STATUS = {
  VALIDATION_ERROR: 422,
  CALL_INVALID_KIND: 422,
  CALL_SELF_NOT_ALLOWED: 422,
  CALL_USER_BUSY: 409,
  CALL_NOT_FOUND: 404,
  CALL_FORBIDDEN: 403,
  CALL_INVALID_STATE: 409,
  CALL_REVISION_CONFLICT: 409,
  CALL_IDEMPOTENCY_CONFLICT: 409,
  DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER: 403,
  DIRECT_CONNECTION_UNAVAILABLE: 403,
};
const restError = (code, message, status = REST_STATUS[code] ?? 400) => new HttpError(status, code, message);

// Checks a signal object in the wire forms clients read strictly, so nothing relayed can be
// dropped on the other side for its shape.
function validSignal(signal) {
  if (!isObject(signal)) return false;
  const generationOk = isCounter(signal.peerGeneration);
  switch (signal.type) {
    case 'offer':
    case 'answer': {
      const keys = Object.prototype.hasOwnProperty.call(signal, 'mediaRevision')
        ? ['type', 'peerGeneration', 'mediaRevision', 'sdp'] : ['type', 'peerGeneration', 'sdp'];
      return hasExactKeys(signal, keys) && generationOk && isText(signal.sdp, 65536)
        && (signal.mediaRevision === undefined || isCounter(signal.mediaRevision, 1));
    }
    case 'iceCandidate':
      return hasExactKeys(signal, ['type', 'peerGeneration', 'candidate', 'sdpMid', 'sdpMLineIndex'])
        && generationOk && isText(signal.candidate, 4096)
        && (signal.sdpMid === null || isText(signal.sdpMid, 256))
        && (signal.sdpMLineIndex === null || (Number.isInteger(signal.sdpMLineIndex)
          && signal.sdpMLineIndex >= 0 && signal.sdpMLineIndex <= 65535));
    case 'iceEnd':
      return hasExactKeys(signal, ['type', 'peerGeneration']) && generationOk;
    default:
      return false;
  }
}

const OPERATION_KEYS = ['callId', 'expectedCallRevision', 'expectedMediaRevision', 'peerGeneration', 'targetMode',
  'offerEventId', 'answerEventId', 'operationId', 'applicationContextId'];

// Independent of the order the keys arrived in.
const operationDigest = (operation) => digest(OPERATION_KEYS.map((key) => operation[key]));

function validOperation(operation) {
  return hasExactKeys(operation, OPERATION_KEYS)
    && typeof operation.callId === 'string' && OBJECT_ID.test(operation.callId)
    && operation.callId === operation.callId.toLowerCase()
    && isCounter(operation.expectedCallRevision) && isCounter(operation.expectedMediaRevision, 1)
    && isCounter(operation.peerGeneration) && MODES.includes(operation.targetMode)
    && [operation.offerEventId, operation.answerEventId, operation.operationId]
      .every((id) => typeof id === 'string' && LOWER_UUID.test(id))
    && (operation.applicationContextId === null
      || (typeof operation.applicationContextId === 'string' && LOWER_UUID.test(operation.applicationContextId)));
}

// ---- History ------------------------------------------------------------------------------------

const TERMINAL = ['declined', 'cancelled', 'missed', 'ended'];
const DIRECTIONS = ['incoming', 'outgoing'];
const HISTORY_PAGE_SIZE = 20;
const HISTORY_TIMES = ['createdAt', 'acceptedAt', 'declinedAt', 'cancelledAt', 'missedAt', 'endedAt'];
const HISTORY_KEYS = ['callId', 'peerUserId', 'direction', 'kind', 'status', ...HISTORY_TIMES];
// The outcome instants each status sets; the others stay null.
const HISTORY_OUTCOME = {
  declined: ['declinedAt'], cancelled: ['cancelledAt'], missed: ['missedAt'], ended: ['acceptedAt', 'endedAt'],
};
const READ_ROUTES = ['active', 'history'];

function historyItem(call, userId) {
  const outgoing = call.callerUserId === userId;
  return {
    callId: call.id,
    peerUserId: outgoing ? call.calleeUserId : call.callerUserId,
    direction: outgoing ? 'outgoing' : 'incoming',
    kind: call.kind,
    status: call.status,
    ...Object.fromEntries(HISTORY_TIMES.map((key) => [key, call[key] ?? null])),
  };
}

// A seeded entry in the exact wire form, or a TypeError naming what is wrong with it.
function seededHistoryItem(entry, index) {
  const bad = (what) => new TypeError(`entries[${index}]: ${what}`);
  if (!isObject(entry)) throw bad('must be an object.');
  const unknown = Object.keys(entry).filter((key) => !HISTORY_KEYS.includes(key));
  if (unknown.length > 0) throw bad(`unknown key(s) ${unknown.join(', ')}.`);
  const item = { callId: entry.callId ?? crypto.randomBytes(12).toString('hex') };
  if (!OBJECT_ID.test(item.callId)) throw bad('"callId" must be 24 hexadecimal digits.');
  if (typeof entry.peerUserId !== 'string' || !OBJECT_ID.test(entry.peerUserId)) {
    throw bad('"peerUserId" must be 24 hexadecimal digits.');
  }
  if (!DIRECTIONS.includes(entry.direction)) throw bad(`"direction" must be one of ${DIRECTIONS.join(', ')}.`);
  if (!KINDS.includes(entry.kind)) throw bad(`"kind" must be one of ${KINDS.join(', ')}.`);
  if (!TERMINAL.includes(entry.status)) throw bad(`"status" must be one of ${TERMINAL.join(', ')}.`);
  Object.assign(item, { peerUserId: entry.peerUserId, direction: entry.direction, kind: entry.kind, status: entry.status });
  for (const key of HISTORY_TIMES) {
    const value = entry[key] ?? null;
    if (value === null) {
      item[key] = null;
      continue;
    }
    const ms = typeof value === 'string' ? Date.parse(value) : NaN;
    if (!Number.isFinite(ms)) throw bad(`"${key}" must be a timestamp or null.`);
    item[key] = stamp(ms);
  }
  const wanted = ['createdAt', ...HISTORY_OUTCOME[item.status]];
  if (!HISTORY_TIMES.every((key) => (item[key] !== null) === wanted.includes(key))) {
    throw bad(`a ${item.status} call sets exactly ${wanted.join(', ')}.`);
  }
  return item;
}

// Newest first, then the higher call id first; < 0 when `a` comes before `b`.
function newestFirst(a, b) {
  const byTime = Date.parse(b.createdAt) - Date.parse(a.createdAt);
  if (byTime !== 0) return byTime;
  const aId = a.callId.toLowerCase();
  const bId = b.callId.toLowerCase();
  return aId === bId ? 0 : (aId < bId ? 1 : -1);
}

// The cursor is opaque to clients: the position (creation time, call id) of a page's last entry.
function encodeHistoryCursor(entry) {
  return Buffer.from(`h1:${Date.parse(entry.createdAt)}:${entry.callId.toLowerCase()}`).toString('base64url');
}

function decodeHistoryCursor(cursor) {
  if (typeof cursor !== 'string' || !/^[A-Za-z0-9_-]{1,128}$/.test(cursor)) return null;
  const match = /^h1:(-?\d{1,16}):([0-9a-f]{24})$/.exec(Buffer.from(cursor, 'base64url').toString('latin1'));
  if (!match) return null;
  const ms = Number(match[1]);
  if (!Number.isSafeInteger(ms) || !Number.isFinite(new Date(ms).getTime())) return null;
  return { createdAt: stamp(ms), callId: match[2] };
}

class CallService {
  constructor({ store, realtime, timers, changeOutsideRequest, log = () => {} }, options = {}) {
    Object.assign(this, { store, realtime, timers, log });
    this.changeOutsideRequest = changeOutsideRequest ?? ((change) => change());
    this._options = { ...DEFAULTS, turnSecret: crypto.randomBytes(32).toString('base64'), ...options };
    this.settings = { ...this._options };
    this._ringTimers = new Map(); // callId → timer
    this._leaseTimers = new Map(); // `${callId}:${userId}` → timer
    this._createListeners = new Set();
    this._mediaRequestListeners = new Set();
    // Control knobs of tests (--dev-control): refusals of the next REST requests, acknowledgements
    // left unanswered.
    this.refusals = [];
    this.silenced = new Map(); // event → how many acknowledgements still go unanswered
    this.mediaSignalFaults = []; // {userId, kind, action, times}, see armMediaSignalFault
    this.mediaAppliedFaults = []; // {userId, action, code, times}, see armMediaAppliedFault
    // Per call: whether relays are held, the held ones in arrival order, and the pending test
    // faults (a delivery twice, a dropped acknowledgement). Held signals stay here, out of the
    // store, so no state read shows their texts.
    this._relays = new Map(); // callId → {holding, queue, duplicates, ackDrops}
    this._seededHistory = new Map(); // userId → history items a test added
    this.historyPageSize = HISTORY_PAGE_SIZE;
    this.screens = new CallScreens(this, refuse);
  }

  calls() { return this.store.collection(CALLS); }

  now() { return Date.now(); }

  configure(changes) {
    Object.assign(this.settings, changes);
    const { turnSecret, ...shown } = this.settings;
    return { ...shown, turnSecretConfigured: typeof turnSecret === 'string' && turnSecret.length > 0 };
  }

  // listener(call) after a call was placed → a remover.
  onCreated(listener) {
    this._createListeners.add(listener);
    return () => this._createListeners.delete(listener);
  }

  // listener(call) after a participant asked for another media mode → a remover.
  onMediaRequested(listener) {
    this._mediaRequestListeners.add(listener);
    return () => this._mediaRequestListeners.delete(listener);
  }

  _tell(listeners, call) {
    for (const listener of [...listeners]) {
      try {
        listener(call);
      } catch (error) {
        this.log(`devserver: a call listener failed: ${error.stack || error}`);
      }
    }
  }

  // After the store was emptied: the knobs as the server started, no refusal, nothing silenced.
  reset() {
    this._clearTimers();
    this.settings = { ...this._options };
    this.refusals = [];
    this.silenced.clear();
    this.mediaSignalFaults = [];
    this.mediaAppliedFaults = [];
    this._relays.clear();
    this._seededHistory.clear();
    this.historyPageSize = HISTORY_PAGE_SIZE;
  }

  stop() {
    this._clearTimers();
    this._createListeners.clear();
    this._mediaRequestListeners.clear();
  }

  _clearTimers() {
    for (const timer of this._ringTimers.values()) this.timers.clearTimeout(timer);
    for (const timer of this._leaseTimers.values()) this.timers.clearTimeout(timer);
    this._ringTimers.clear();
    this._leaseTimers.clear();
    this.screens.reset();
  }

  // ---- The record ------------------------------------------------------------------------------

  // The call record as clients read it: every field, nothing internal.
  wire(call) {
    return {
      callId: call.id,
      callerUserId: call.callerUserId,
      calleeUserId: call.calleeUserId,
      kind: call.kind,
      status: call.status,
      revision: call.revision,
      createdAt: call.createdAt,
      ringingAt: call.ringingAt,
      ringExpiresAt: call.ringExpiresAt,
      deviceScoped: true,
      acceptedAt: call.acceptedAt,
      declinedAt: call.declinedAt,
      cancelledAt: call.cancelledAt,
      missedAt: call.missedAt,
      endedAt: call.endedAt,
      endedByUserId: call.endedByUserId,
    };
  }

  envelope(call) {
    return { eventId: crypto.randomUUID(), occurredAt: stamp(this.now()), call: this.wire(call) };
  }

  // Call events go out after the request that caused them has been answered, so the acting device
  // normally reads its own answer first.
  _announce(call, { invited = false } = {}) {
    const payload = this.envelope(call);
    const send = () => {
      if (invited) {
        this.realtime.emitToUser(call.calleeUserId, 'call:invited', [payload]);
      } else {
        this.realtime.emitToUser(call.callerUserId, 'call:updated', [payload]);
        this.realtime.emitToUser(call.calleeUserId, 'call:updated', [payload]);
      }
    };
    setImmediate(send);
  }

  _liveCallOf(userId) {
    for (const call of this.calls().values()) {
      if (LIVE.includes(call.status) && (call.callerUserId === userId || call.calleeUserId === userId)) return call;
    }
    return null;
  }

  _change(call, fields) {
    Object.assign(call, fields);
    call.revision += 1;
  }

  // ---- REST ------------------------------------------------------------------------------------

  // A refusal without routes stands for the next change (any POST), never for a read.
  takeRefusal(userId, route) {
    const index = this.refusals.findIndex((entry) => (entry.userId === null || entry.userId === userId)
      && (entry.routes === null ? !READ_ROUTES.includes(route) : entry.routes.includes(route)));
    if (index < 0) return;
    const entry = this.refusals[index];
    entry.times -= 1;
    if (entry.times <= 0) this.refusals.splice(index, 1);
    throw restError(entry.code, entry.message, entry.status);
  }

  create({ user, session }, body) {
    this.takeRefusal(user.id, 'create');
    if (!isObject(body)) throw restError('VALIDATION_ERROR', 'The body must be an object.');
    const { clientCallId, calleeUserId, kind } = body;
    if (!isText(clientCallId, 128) || !isText(calleeUserId, 128)) {
      throw restError('VALIDATION_ERROR', '"clientCallId" and "calleeUserId" must be texts.');
    }
    const unknownKeys = Object.keys(body).filter((key) => !['clientCallId', 'calleeUserId', 'kind'].includes(key));
    if (unknownKeys.length > 0) throw restError('VALIDATION_ERROR', `Unrecognized key(s) in object: '${unknownKeys.join("', '")}'`);
    if (!KINDS.includes(kind)) throw restError('CALL_INVALID_KIND', '"kind" must be "voice" or "video".');

    // One attempt, one call: a repeated attempt answers the call it made, as it is now.
    for (const call of this.calls().values()) {
      if (call.callerUserId !== user.id || call.clientCallId !== clientCallId) continue;
      if (call.calleeUserId !== calleeUserId || call.kind !== kind) {
        throw restError('CALL_IDEMPOTENCY_CONFLICT', 'This client call id was used for another call.');
      }
      return { created: false, call: this.wire(call) };
    }
    if (calleeUserId === user.id) throw restError('CALL_SELF_NOT_ALLOWED', 'You cannot call yourself.');
    if (!this.store.getUser(calleeUserId)) throw restError('DIRECT_CONNECTION_UNAVAILABLE', 'This person cannot be called.', 404);
    const blocks = this.store.collection('chat_blocks');
    if (blocks.has(`${user.id}:${calleeUserId}`)) {
      throw restError('DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER', 'You blocked this person.');
    }
    if (blocks.has(`${calleeUserId}:${user.id}`)) throw restError('DIRECT_CONNECTION_UNAVAILABLE', 'This person cannot be called.');
    if (this._liveCallOf(user.id) || this._liveCallOf(calleeUserId)) {
      throw restError('CALL_USER_BUSY', 'One of the participants is already in a call.');
    }

    const at = this.now();
    const call = {
      id: this.store.newId(),
      clientCallId,
      callerUserId: user.id,
      calleeUserId,
      kind,
      status: 'ringing',
      revision: 1,
      createdAt: stamp(at),
      ringingAt: stamp(at),
      ringExpiresAt: stamp(at + this.settings.ringingMs),
      acceptedAt: null,
      declinedAt: null,
      cancelledAt: null,
      missedAt: null,
      endedAt: null,
      endedByUserId: null,
      // The device (sign-in session) of each participant that holds the call's media.
      mediaSessions: { [user.id]: session.id },
      endpoints: {}, // userId → {socketId, leaseId, expiresAt}
      subscribers: {}, // userId → leaseId of the endpoint that announced itself
      peerGeneration: 0,
      recoveryRequest: null,
      recoveryRequests: [], // {byUserId, peerGeneration, at} per request, in arrival order
      media: null,
      mediaSignals: {}, // see _mediaSignalsOf
      signalLog: [], // one entry per accepted signal, in arrival order (see _logSignal)
      signalSeq: 0,
      applications: [], // one per accepted media change: {contextId, mediaRevision, targetMode, receipts, converged}
      appliedOperations: {}, // see _appliedOperationsOf
    };
    this.calls().set(call.id, call);
    this._armRinging(call);
    this._announce(call, { invited: true });
    this._tell(this._createListeners, call);
    return { created: true, call: this.wire(call) };
  }

  _armRinging(call) {
    const timer = this.timers.setTimeout(() => {
      this._ringTimers.delete(call.id);
      this.changeOutsideRequest(() => this._miss(call.id));
    }, this.settings.ringingMs);
    timer?.unref?.();
    this._ringTimers.set(call.id, timer);
  }

  _miss(callId) {
    const call = this.calls().get(callId);
    if (!call || call.status !== 'ringing') return;
    // Never before the end of the window, even when the timer ran early by the clock's reading.
    const at = Math.max(this.now(), Date.parse(call.ringExpiresAt));
    this._finish(call, { status: 'missed', missedAt: stamp(at) });
  }

  _finish(call, fields) {
    const timer = this._ringTimers.get(call.id);
    if (timer !== undefined) this.timers.clearTimeout(timer);
    this._ringTimers.delete(call.id);
    for (const userId of Object.keys(call.endpoints)) this._dropLease(call, userId);
    call.subscribers = {};
    this._dropHeld(call);
    this._change(call, fields);
    this.screens.invalidate(call);
    this._announce(call);
  }

  // Finds a call the user takes part in; anyone else learns nothing about it.
  _participantCall(userId, callId) {
    const call = typeof callId === 'string' && OBJECT_ID.test(callId) ? this.calls().get(callId.toLowerCase()) : null;
    if (!call || (call.callerUserId !== userId && call.calleeUserId !== userId)) return null;
    return call;
  }

  // accept, decline, cancel, end. Repeating the change that already happened (an answer lost on
  // the way) answers the record as it is.
  act({ user, session }, callId, action) {
    this.takeRefusal(user.id, action);
    const call = this._participantCall(user.id, callId);
    if (!call) throw restError('CALL_NOT_FOUND', 'Call not found.');
    if (call.status === 'ringing' && this.now() >= Date.parse(call.ringExpiresAt)) this._miss(call.id);
    const isCaller = call.callerUserId === user.id;
    const role = { accept: !isCaller, decline: !isCaller, cancel: isCaller, end: true }[action];
    if (!role) throw restError('CALL_FORBIDDEN', `Only the ${isCaller ? 'callee' : 'caller'} may ${action} this call.`);
    const done = { accept: 'accepted', decline: 'declined', cancel: 'cancelled', end: 'ended' }[action];
    if (call.status === done && (action === 'accept'
      ? call.mediaSessions[user.id] === session.id : call.endedByUserId === user.id)) {
      return this.wire(call);
    }
    const from = action === 'end' ? 'accepted' : 'ringing';
    if (call.status !== from) throw restError('CALL_INVALID_STATE', `The call is ${call.status}.`);
    const at = stamp(this.now());
    if (action === 'accept') {
      const timer = this._ringTimers.get(call.id);
      if (timer !== undefined) this.timers.clearTimeout(timer);
      this._ringTimers.delete(call.id);
      call.mediaSessions[user.id] = session.id;
      call.media = {
        callId: call.id, mediaMode: call.kind === 'video' ? 'video' : 'audio', mediaRevision: 0, appliedMediaRevision: 0, transition: null,
      };
      this._change(call, { status: 'accepted', acceptedAt: at });
      this._announce(call);
    } else {
      this._finish(call, { status: done, [`${done}At`]: at, endedByUserId: user.id });
    }
    return this.wire(call);
  }

  active({ user, session }) {
    this.takeRefusal(user.id, 'active');
    const call = this._liveCallOf(user.id);
    if (!call) return { call: null, mediaOnThisDevice: null };
    if (call.status === 'ringing' && this.now() >= Date.parse(call.ringExpiresAt)) {
      this._miss(call.id);
      return { call: null, mediaOnThisDevice: null };
    }
    // A call still ringing for its callee belongs to no device of theirs yet.
    const ringsHere = call.status === 'ringing' && call.calleeUserId === user.id;
    return { call: this.wire(call), mediaOnThisDevice: ringsHere ? null : call.mediaSessions[user.id] === session.id };
  }

  // ---- History --------------------------------------------------------------------------------

  // One page of the user's finished calls, newest first (then by call id, so the order is total):
  // the calls this server ended and the entries a test seeded. The cursor names the position of
  // the page's last entry, so a call that ends meanwhile never shifts a later page.
  history({ user }, after) {
    this.takeRefusal(user.id, 'history');
    let position = null;
    if (after !== null) {
      position = decodeHistoryCursor(after);
      if (position === null) throw restError('VALIDATION_ERROR', '"after" is not a history cursor.', 400);
    }
    const entries = [...this.calls().values()]
      .filter((call) => TERMINAL.includes(call.status) && (call.callerUserId === user.id || call.calleeUserId === user.id))
      .map((call) => historyItem(call, user.id))
      .concat(this._seededHistory.get(user.id) ?? [])
      .sort(newestFirst);
    const start = position === null ? 0 : entries.findIndex((entry) => newestFirst(entry, position) > 0);
    const from = start < 0 ? entries.length : start;
    const items = entries.slice(from, from + this.historyPageSize);
    const last = items[items.length - 1];
    const nextCursor = from + items.length < entries.length ? encodeHistoryCursor(last) : null;
    return { items, nextCursor };
  }

  // Entries (item objects; a missing callId is made up, missing timestamps are null) added to the
  // user's history, and the page size of every history read.
  seedHistory(userId, entries, pageSize) {
    if (entries !== undefined) {
      if (!Array.isArray(entries)) throw new TypeError('"entries" must be a list.');
      const items = entries.map((entry, index) => seededHistoryItem(entry, index));
      this._seededHistory.set(userId, [...(this._seededHistory.get(userId) ?? []), ...items]);
    }
    if (pageSize !== undefined) this.historyPageSize = pageSize;
    return { userId, entries: (this._seededHistory.get(userId) ?? []).length, pageSize: this.historyPageSize };
  }

  // Used by the demo's answering user, who has no device.
  actAs(userId, callId, action) {
    return this.act({ user: { id: userId }, session: { id: `demo-${userId}` } }, callId, action);
  }

  // Used by the demo's answering user: accepts the media change asked of him at `expectedMediaRevision`.
  acceptMediaAs(userId, callId, expectedMediaRevision) {
    const { answer, after } = this.mediaDecide({ data: { userId } }, { callId, expectedMediaRevision }, true);
    after();
    return answer.state;
  }

  // A call placed by a user without a device, under a fresh attempt id.
  placeAs(userId, calleeUserId, kind) {
    const clientCallId = `call-${crypto.randomBytes(16).toString('hex')}`;
    return this.create({ user: { id: userId }, session: { id: `demo-${userId}` } }, { clientCallId, calleeUserId, kind }).call;
  }

  // The same user ends what placeAs started: "cancel" while it rings, "end" once accepted.
  actAs(userId, callId, action) {
    return this.act({ user: { id: userId }, session: { id: `demo-${userId}` } }, callId, action);
  }

  // ---- Realtime requests -----------------------------------------------------------------------

  // The call of a socket request, checked as every request does first.
  _requestCall(socket, payload, keys) {
    if (!hasExactKeys(payload, keys) || typeof payload.callId !== 'string' || !OBJECT_ID.test(payload.callId)) {
      throw refuse('VALIDATION_ERROR', 'Invalid request.');
    }
    const call = this._participantCall(socket.data.userId, payload.callId);
    if (!call) throw refuse('CALL_NOT_FOUND', 'Call not found.');
    return call;
  }

  _other(call, userId) {
    return call.callerUserId === userId ? call.calleeUserId : call.callerUserId;
  }

  _holds(call, socket) {
    const endpoint = call.endpoints[socket.data.userId];
    return !!endpoint && endpoint.socketId === socket.id && endpoint.expiresAt > this.now();
  }

  _heldEndpoint(call, userId) {
    const endpoint = call.endpoints[userId];
    return endpoint && endpoint.expiresAt > this.now() && this.realtime.io.sockets.sockets.has(endpoint.socketId)
      ? endpoint : null;
  }

  _emitToSocket(socketId, event, payload) {
    this.realtime.io.to(socketId).emit(event, payload);
  }

  claim(socket, payload) {
    const call = this._requestCall(socket, payload, ['callId']);
    const userId = socket.data.userId;
    if (call.status !== 'accepted') throw refuse('CALL_ENDPOINT_UNAVAILABLE', 'The call is not accepted.');
    const held = this._heldEndpoint(call, userId);
    if (held && held.socketId !== socket.id) throw refuse('CALL_ENDPOINT_ALREADY_CLAIMED', 'Another connection holds this endpoint.');
    if (call.mediaSessions[userId] !== socket.data.sessionId) {
      throw refuse('CALL_ENDPOINT_UNAVAILABLE', 'The call is held by another device.');
    }
    const endpoint = this._grant(call, userId, socket.id);
    const other = this._heldEndpoint(call, this._other(call, userId));
    return {
      answer: { ok: true, leaseExpiresAt: stamp(endpoint.expiresAt) },
      after: other ? () => {
        this._emitToSocket(endpoint.socketId, 'call:endpoint:ready', { callId: call.id });
        this._emitToSocket(other.socketId, 'call:endpoint:ready', { callId: call.id });
      } : null,
    };
  }

  renew(socket, payload) {
    const call = this._requestCall(socket, payload, ['callId']);
    if (call.status !== 'accepted') throw refuse('CALL_ENDPOINT_UNAVAILABLE', 'The call is not accepted.');
    if (!this._holds(call, socket)) throw refuse('CALL_ENDPOINT_NOT_OWNED', 'This connection does not hold the endpoint.');
    const endpoint = call.endpoints[socket.data.userId];
    endpoint.expiresAt = this.now() + this.settings.leaseMs;
    this._armLease(call, socket.data.userId, endpoint.leaseId);
    return { answer: { ok: true, leaseExpiresAt: stamp(endpoint.expiresAt) } };
  }

  release(socket, payload) {
    const call = this._requestCall(socket, payload, ['callId']);
    // Giving back what is no longer held is harmless: a teardown after a lost lease or an ended call.
    if (call.endpoints[socket.data.userId]?.socketId === socket.id) this._dropLease(call, socket.data.userId);
    return { answer: { ok: true } };
  }

  _grant(call, userId, socketId) {
    const previous = call.endpoints[userId];
    // The same connection claiming again keeps its lease (and its subscriber announcement).
    const leaseId = previous && previous.socketId === socketId ? previous.leaseId : crypto.randomUUID();
    if (!previous || previous.leaseId !== leaseId) delete call.subscribers[userId];
    const endpoint = { socketId, sessionId: this._sessionOf(socketId), leaseId, expiresAt: this.now() + this.settings.leaseMs };
    call.endpoints[userId] = endpoint;
    this._armLease(call, userId, leaseId);
    return endpoint;
  }

  _sessionOf(socketId) {
    return this.realtime.io.sockets.sockets.get(socketId)?.data.sessionId ?? null;
  }

  _armLease(call, userId, leaseId) {
    const key = `${call.id}:${userId}`;
    const previous = this._leaseTimers.get(key);
    if (previous !== undefined) this.timers.clearTimeout(previous);
    const timer = this.timers.setTimeout(() => {
      this._leaseTimers.delete(key);
      const current = this.calls().get(call.id);
      if (current && current.endpoints[userId]?.leaseId === leaseId) this._dropLease(current, userId);
    }, this.settings.leaseMs);
    timer?.unref?.();
    this._leaseTimers.set(key, timer);
  }

  _dropLease(call, userId) {
    delete call.endpoints[userId];
    delete call.subscribers[userId];
    const key = `${call.id}:${userId}`;
    const timer = this._leaseTimers.get(key);
    if (timer !== undefined) this.timers.clearTimeout(timer);
    this._leaseTimers.delete(key);
  }

  // A connection that goes away gives back what it held, silently.
  socketGone(socket) {
    for (const call of this.calls().values()) {
      const endpoint = call.endpoints[socket.data.userId];
      if (endpoint && endpoint.socketId === socket.id) this._dropLease(call, socket.data.userId);
    }
  }

  // Control: `payload` goes as `event` to the socket holding `userId`'s endpoint of the call, as it
  // is. → false when no socket holds it.
  injectToEndpoint(callId, userId, event, payload) {
    const call = this.calls().get(callId);
    const endpoint = call && call.status === 'accepted' ? this._heldEndpoint(call, userId) : null;
    if (!endpoint) return false;
    this._emitToSocket(endpoint.socketId, event, payload);
    return true;
  }

  // Control: the lease ends on the server without a word to its holder.
  revokeLease(callId, userId) {
    const call = this.calls().get(callId);
    if (!call || !call.endpoints[userId]) return false;
    this._dropLease(call, userId);
    return true;
  }

  _signalingCall(socket, payload, keys, { needsEndpoint = true } = {}) {
    const call = this._requestCall(socket, payload, keys);
    if (call.status !== 'accepted') throw refuse('CALL_SIGNAL_UNAVAILABLE', 'The call is not accepted.');
    if (needsEndpoint && !this._holds(call, socket)) {
      throw refuse('CALL_SIGNAL_ENDPOINT_NOT_OWNED', 'This connection does not hold the endpoint.');
    }
    return call;
  }

  signal(socket, payload) {
    const media = isObject(payload) && Object.prototype.hasOwnProperty.call(payload, 'eventId');
    const call = this._signalingCall(socket, payload, media ? ['callId', 'eventId', 'signal'] : ['callId', 'signal']);
    const { signal } = payload;
    if (!validSignal(signal)) throw refuse('VALIDATION_ERROR', 'Invalid signal.');
    const userId = socket.data.userId;
    const isCaller = call.callerUserId === userId;
    // A media revision without the client's event id would pass as an ordinary signal and reach
    // the other side as a media one, past every rule below.
    if (media ? typeof payload.eventId !== 'string' || !STRICT_UUID.test(payload.eventId)
      || !['offer', 'answer'].includes(signal.type) || signal.mediaRevision === undefined
      : signal.mediaRevision !== undefined) {
      throw refuse('VALIDATION_ERROR', 'Invalid media signal.');
    }
    // The caller always offers, for the call's first negotiation and for every media change.
    if ((signal.type === 'offer' && !isCaller) || (signal.type === 'answer' && isCaller)) {
      throw refuse('CALL_SIGNAL_ROLE_FORBIDDEN', `The ${isCaller ? 'caller' : 'callee'} may not send this signal.`);
    }
    if (media) {
      const known = this._mediaSignalsOf(call)[payload.eventId];
      if (known) {
        // The same media signal again (an acknowledgement lost on the way) is answered as before,
        // even when the call has moved on since, and never relayed twice.
        if (known.userId !== userId || known.digest !== digest(signal)) {
          throw refuse('CALL_MEDIA_NEGOTIATION_CONFLICT', 'This event id names another media signal.');
        }
        return { answer: this._mediaSignalAnswer(payload.eventId, signal) };
      }
    }
    if (signal.peerGeneration !== call.peerGeneration) {
      throw refuse('CALL_SIGNAL_GENERATION_CONFLICT', 'The peer generation has moved.');
    }
    if (media) this._checkMediaSignal(call, userId, signal);
    const other = this._heldEndpoint(call, this._other(call, userId));
    if (!other) throw refuse('CALL_SIGNAL_PEER_UNAVAILABLE', 'The other participant holds no endpoint.');
    const fault = media ? this._takeMediaSignalFault(userId, signal.type) : null;
    if (fault === 'refuse') throw refuse('SERVICE_UNAVAILABLE', 'Refused by the test.');
    const eventId = media ? payload.eventId : crypto.randomUUID();
    if (media) {
      this._mediaSignalsOf(call)[eventId] = {
        userId, type: signal.type, mediaRevision: signal.mediaRevision, peerGeneration: signal.peerGeneration, digest: digest(signal),
      };
    }
    const relay = this._relayOf(call.id);
    const entry = this._logSignal(call, eventId, userId, signal);
    this._relaySignal(call, relay, entry, {
      toUserId: this._other(call, userId),
      toLeaseId: other.leaseId,
      eventName: 'call:signal',
      // Under the sender's own event id for a media signal, so that both participants name the
      // offer and the answer of a change alike.
      event: { eventId, occurredAt: stamp(this.now()), callId: call.id, callRevision: call.revision, signal },
    }, userId, signal, fault);
    return {
      answer: media ? this._mediaSignalAnswer(eventId, signal) : { ok: true, eventId },
      silent: entry.ackDropped,
    };
  }

  // Hands one accepted signal to the relay (call and screen signals share it, in arrival order): the
  // test's faults armed for it apply, a held relay keeps it, otherwise it goes out at once.
  _relaySignal(call, relay, entry, target, fromUserId, signal, fault = null) {
    const item = { entry, ...target, copies: this._takeFault(relay.duplicates, fromUserId, signal, entry.channel) ? 2 : 1 };
    entry.ackDropped = this._takeFault(relay.ackDrops, fromUserId, signal, entry.channel) || fault === 'no-ack';
    if (fault === 'drop-relay') {
      entry.status = 'dropped';
    } else if (relay.holding || relay.queue.length > 0) {
      // Nothing overtakes a held signal: while one waits, every later one of the call waits behind it.
      entry.status = 'held';
      relay.queue.push(item);
    } else {
      this._deliver(call, item);
    }
  }

  // A media offer or answer belongs to the one accepted change not yet applied, at the current
  // peer generation; an answer follows the caller's offer of the same revision and generation.
  _checkMediaSignal(call, userId, signal) {
    const state = call.media;
    if (!state) throw refuse('CALL_MEDIA_UNAVAILABLE', 'The call has no media state.');
    const { transition } = state;
    if (!transition || transition.status !== 'accepted' || state.appliedMediaRevision !== state.mediaRevision - 1) {
      throw refuse('CALL_MEDIA_NEGOTIATION_MISSING', 'No accepted media change waits to be negotiated.');
    }
    if (signal.mediaRevision !== state.mediaRevision) throw refuse('CALL_MEDIA_REVISION_CONFLICT', 'The media revision has moved.');
    if (signal.type === 'answer' && !Object.values(this._mediaSignalsOf(call)).some((known) => known.type === 'offer'
      && known.userId !== userId && known.mediaRevision === signal.mediaRevision
      && known.peerGeneration === signal.peerGeneration)) {
      throw refuse('CALL_MEDIA_NEGOTIATION_ORDER_INVALID', 'No media offer to answer.');
    }
  }

  // Client event id → {userId, type, mediaRevision, peerGeneration, digest} of every media signal
  // the call accepted.
  _mediaSignalsOf(call) {
    if (!isObject(call.mediaSignals)) call.mediaSignals = {};
    return call.mediaSignals;
  }

  // The action of the first armed fault for this user's media signals of this type, used once.
  _takeMediaSignalFault(userId, type) {
    const index = this.mediaSignalFaults.findIndex((fault) => fault.userId === userId && fault.kind === type);
    if (index < 0) return null;
    const fault = this.mediaSignalFaults[index];
    fault.times -= 1;
    if (fault.times <= 0) this.mediaSignalFaults.splice(index, 1);
    return fault.action;
  }

  // Control: the next `times` new media signals of `kind` from `userId` that pass every rule are
  // acknowledged but not relayed ("drop-relay"), relayed but not acknowledged ("no-ack"), or
  // refused as unavailable ("refuse"). → the faults still armed.
  armMediaSignalFault({ userId, kind, action, times }) {
    this.mediaSignalFaults.push({ userId, kind, action, times });
    return this.mediaSignalFaults.map((fault) => ({ ...fault }));
  }

  // Control: the accepted media change counts as applied by both participants, as if both had
  // reported it, and both hear the new state. → the state, or null without such a change.
  settleMedia(callId) {
    const call = this.calls().get(callId);
    const state = call?.media;
    if (!call || call.status !== 'accepted' || !state || state.transition?.status !== 'accepted'
      || state.appliedMediaRevision !== state.mediaRevision - 1) return null;
    const application = call.applications.find((entry) => entry.mediaRevision === state.mediaRevision);
    if (application) application.converged = true;
    call.media = { ...state, appliedMediaRevision: state.mediaRevision, transition: null };
    this._mediaChanged(call);
    return call.media;
  }

  // ---- Relay of signals ------------------------------------------------------------------------

  _relayOf(callId) {
    let relay = this._relays.get(callId);
    if (!relay) {
      relay = { holding: false, queue: [], duplicates: [], ackDrops: [] };
      this._relays.set(callId, relay);
    }
    return relay;
  }

  // `origin` is {channel: 'call'} for the call's own signals and {channel: 'screen', shareId,
  // screenRevision, sequence} for those of its screen share.
  _logSignal(call, eventId, fromUserId, signal, origin = { channel: 'call' }) {
    call.signalSeq += 1;
    const entry = {
      seq: call.signalSeq,
      ...origin,
      eventId,
      fromUserId,
      toUserId: this._other(call, fromUserId),
      type: signal.type,
      peerGeneration: signal.peerGeneration,
      mediaRevision: signal.mediaRevision ?? null,
      candidateType: signal.type === 'iceCandidate' ? candidateTypeOf(signal.candidate) : null,
      receivedAt: stamp(this.now()),
      status: 'relayed', // 'held' while waiting, 'dropped' when its endpoint went away first
      deliveries: 0,
      ackDropped: false,
    };
    call.signalLog.push(entry);
    if (call.signalLog.length > SIGNAL_LOG_LIMIT) call.signalLog.splice(0, call.signalLog.length - SIGNAL_LOG_LIMIT);
    return entry;
  }

  // A fault armed for the next signal matching its sender, type and channel (call or screen), used up
  // by the first match.
  _takeFault(faults, fromUserId, signal, channel) {
    const index = faults.findIndex((fault) => (fault.fromUserId === null || fault.fromUserId === fromUserId)
      && (fault.type === null || fault.type === signal.type) && (fault.channel == null || fault.channel === channel));
    if (index < 0) return false;
    faults.splice(index, 1);
    return true;
  }

  // Only to the lease the signal was accepted for: a lease given back, run out or replaced since
  // (another connection, a new peer) never receives what was meant for the old one.
  _deliver(call, item) {
    const { entry } = item;
    const target = this._heldEndpoint(call, item.toUserId);
    if (call.status !== 'accepted' || !target || target.leaseId !== item.toLeaseId) {
      entry.status = 'dropped';
      return;
    }
    entry.status = 'relayed';
    for (let copy = 0; copy < item.copies; copy += 1) {
      this._emitToSocket(target.socketId, item.eventName, item.event);
      entry.deliveries += 1;
    }
  }

  _dropHeld(call) {
    const relay = this._relays.get(call.id);
    if (!relay) return;
    for (const item of relay.queue) item.entry.status = 'dropped';
    this._relays.delete(call.id);
  }

  // Control: later signals of the call wait until released.
  holdSignals(callId) {
    const call = this.calls().get(callId);
    if (!call || call.status !== 'accepted') return null;
    const relay = this._relayOf(callId);
    relay.holding = true;
    return this._relayState(call);
  }

  // Control: delivers the held signals named by `order` (their log seq), in that order, or all of
  // them in arrival order. Those not named stay held and keep later ones behind them; holding ends
  // once nothing is held, unless `keepHolding`.
  releaseSignals(callId, { order = null, keepHolding = false } = {}) {
    const call = this.calls().get(callId);
    if (!call) return null;
    const relay = this._relays.get(callId);
    if (!relay) return { released: [], ...this._relayState(call) };
    let items;
    if (order === null) {
      items = relay.queue;
    } else {
      const bySeq = new Map(relay.queue.map((item) => [item.entry.seq, item]));
      if (new Set(order).size !== order.length || !order.every((seq) => bySeq.has(seq))) {
        throw new RangeError(`"order" must name distinct held signals (${[...bySeq.keys()].join(', ') || 'none held'}).`);
      }
      items = order.map((seq) => bySeq.get(seq));
    }
    const released = new Set(items);
    relay.queue = relay.queue.filter((item) => !released.has(item));
    for (const item of items) this._deliver(call, item);
    if (relay.queue.length === 0 && !keepHolding) relay.holding = false;
    return { released: items.map(({ entry }) => ({ seq: entry.seq, status: entry.status, deliveries: entry.deliveries })), ...this._relayState(call) };
  }

  // Control: the next signal of the call (from `fromUserId`, of `type`) is delivered twice, or its
  // acknowledgement goes unanswered while it is relayed all the same.
  armSignalFault(callId, fault, { fromUserId = null, type = null, channel = null } = {}) {
    const call = this.calls().get(callId);
    if (!call || call.status !== 'accepted') return null;
    const relay = this._relayOf(callId);
    (fault === 'duplicate' ? relay.duplicates : relay.ackDrops).push({ fromUserId, type, channel });
    return this._relayState(call);
  }

  _relayState(call) {
    const relay = this._relays.get(call.id);
    return {
      holding: relay?.holding ?? false,
      held: relay ? relay.queue.map((item) => item.entry.seq) : [],
      duplicates: relay ? relay.duplicates.length : 0,
      ackDrops: relay ? relay.ackDrops.length : 0,
    };
  }

  _mediaSignalAnswer(eventId, signal) {
    return { ok: true, eventId, peerGeneration: signal.peerGeneration, mediaRevision: signal.mediaRevision };
  }

  subscriberReady(socket, payload) {
    const call = this._requestCall(socket, payload, ['callId']);
    if (call.status !== 'accepted') throw refuse('CALL_SIGNAL_SUBSCRIBER_UNAVAILABLE', 'The call is not accepted.');
    if (!this._holds(call, socket)) throw refuse('CALL_SIGNAL_SUBSCRIBER_NOT_OWNED', 'This connection does not hold the endpoint.');
    const userId = socket.data.userId;
    call.subscribers[userId] = call.endpoints[userId].leaseId;
    const otherId = this._other(call, userId);
    const other = this._heldEndpoint(call, otherId);
    const bothListen = other && call.subscribers[otherId] === other.leaseId;
    return {
      answer: { ok: true },
      after: bothListen ? () => {
        this._emitToSocket(socket.id, 'call:signal:pair-ready', { callId: call.id });
        this._emitToSocket(other.socketId, 'call:signal:pair-ready', { callId: call.id });
      } : null,
    };
  }

  generationGet(socket, payload) {
    const call = this._signalingCall(socket, payload, ['callId']);
    return { answer: { ok: true, peerGeneration: call.peerGeneration } };
  }

  _expectedGeneration(call, payload) {
    if (!isCounter(payload.expectedPeerGeneration)) throw refuse('VALIDATION_ERROR', 'Invalid peer generation.');
    if (payload.expectedPeerGeneration !== call.peerGeneration) {
      throw refuse('CALL_SIGNAL_GENERATION_CONFLICT', 'The peer generation has moved.');
    }
  }

  // Only the caller starts a new peer generation (an ICE restart); a pending recovery request of the
  // old generation is answered by it.
  generationAdvance(socket, payload) {
    const call = this._signalingCall(socket, payload, ['callId', 'expectedPeerGeneration']);
    if (call.callerUserId !== socket.data.userId) throw refuse('CALL_SIGNAL_ROLE_FORBIDDEN', 'Only the caller advances the generation.');
    this._expectedGeneration(call, payload);
    if (call.peerGeneration >= MAX_COUNTER) throw refuse('CALL_SIGNAL_GENERATION_LIMIT', 'No further peer generation.');
    call.peerGeneration += 1;
    call.recoveryRequest = null;
    this.screens.invalidate(call);
    return { answer: { ok: true, peerGeneration: call.peerGeneration } };
  }

  recoveryRequest(socket, payload) {
    const call = this._signalingCall(socket, payload, ['callId', 'expectedPeerGeneration']);
    this._expectedGeneration(call, payload);
    call.recoveryRequest = { callRevision: call.revision, peerGeneration: call.peerGeneration };
    this._recoveryLog(call).push({ byUserId: socket.data.userId, peerGeneration: call.peerGeneration, at: stamp(this.now()) });
    const other = this._heldEndpoint(call, this._other(call, socket.data.userId));
    return {
      answer: { ok: true, peerGeneration: call.peerGeneration },
      after: other ? () => this._emitToSocket(other.socketId, 'call:signal:recovery:requested', {
        eventId: crypto.randomUUID(), occurredAt: stamp(this.now()), callId: call.id, ...call.recoveryRequest,
      }) : null,
    };
  }

  // Every recovery request a call was sent, kept beside the record so the state read can tell a
  // request answered by a new generation from one that never came.
  _recoveryLog(call) {
    if (!Array.isArray(call.recoveryRequests)) call.recoveryRequests = [];
    return call.recoveryRequests;
  }

  // What GET /__dev/state tells of the calls: the relay they are handed (its URLs, never its
  // secret), and per call its status, peer generation, recovery requests and the endpoint leases
  // still running. A lease whose time ran out but whose timer has not fired yet is not counted.
  devState() {
    const now = this.now();
    const { turnSecret, turnUrls, turnTtlSeconds } = this.settings;
    return {
      turn: {
        urls: Array.isArray(turnUrls) ? [...turnUrls] : [],
        ttlSeconds: turnTtlSeconds,
        secretConfigured: typeof turnSecret === 'string' && turnSecret.length > 0,
      },
      // Read without making the collection, so a state read leaves the store as it was.
      calls: (this.store.snapshot().collections[CALLS] ?? []).map((call) => ({
        callId: call.id,
        kind: call.kind,
        status: call.status,
        revision: call.revision,
        callerUserId: call.callerUserId,
        calleeUserId: call.calleeUserId,
        peerGeneration: call.peerGeneration,
        recoveryRequest: call.recoveryRequest,
        recoveryRequests: [...this._recoveryLog(call)],
        leases: Object.entries(call.endpoints)
          .filter(([, endpoint]) => endpoint.expiresAt > now)
          .map(([userId, endpoint]) => ({
            userId,
            sessionId: endpoint.sessionId,
            expiresAt: stamp(endpoint.expiresAt),
            subscribed: call.subscribers[userId] === endpoint.leaseId,
          })),
      })),
    };
  }

  recoveryGet(socket, payload) {
    const call = this._signalingCall(socket, payload, ['callId']);
    return { answer: { ok: true, recoveryRequest: call.recoveryRequest } };
  }

  // Credentials in the shared-secret form TURN servers check: the user name is the expiry (unix
  // seconds) and the user id, the password the Base64 HMAC-SHA1 of that name.
  turnCredentials(socket, payload) {
    const call = this._requestCall(socket, payload, ['callId']);
    if (call.status !== 'accepted' || !this._holds(call, socket)) {
      throw refuse('CALL_ENDPOINT_NOT_OWNED', 'This connection does not hold the endpoint.');
    }
    const { turnSecret, turnUrls, turnTtlSeconds } = this.settings;
    if (typeof turnSecret !== 'string' || turnSecret.length === 0 || !Array.isArray(turnUrls) || turnUrls.length === 0) {
      throw refuse('CALL_TURN_UNAVAILABLE', 'No relay is configured.');
    }
    const expiry = Math.floor(this.now() / 1000) + turnTtlSeconds;
    const username = `${expiry}:${socket.data.userId}`;
    const credential = crypto.createHmac('sha1', turnSecret).update(username).digest('base64');
    return { answer: { ok: true, urls: [...turnUrls], username, credential, expiresAt: stamp(expiry * 1000) } };
  }

  // ---- Media mode ------------------------------------------------------------------------------

  _mediaCall(socket, payload, keys) {
    const call = this._requestCall(socket, payload, keys);
    if (call.status !== 'accepted' || !call.media) throw refuse('CALL_MEDIA_UNAVAILABLE', 'The call has no media.');
    return call;
  }

  _mediaChanged(call) {
    const event = { ...call.media, callRevision: call.revision };
    this.realtime.emitToUser(call.callerUserId, 'call:media:state', [event]);
    this.realtime.emitToUser(call.calleeUserId, 'call:media:state', [event]);
  }

  mediaGet(socket, payload) {
    const call = this._mediaCall(socket, payload, ['callId']);
    return { answer: { ok: true, state: call.media } };
  }

  mediaRequest(socket, payload) {
    const call = this._requestCall(socket, payload, ['callId', 'targetMode']);
    if (!MODES.includes(payload.targetMode)) throw refuse('VALIDATION_ERROR', 'Invalid media mode.');
    if (call.status !== 'accepted' || !call.media) throw refuse('CALL_MEDIA_UNAVAILABLE', 'The call has no media.');
    const state = call.media;
    if (state.transition?.status === 'pending') throw refuse('CALL_MEDIA_TRANSITION_CONFLICT', 'A change is already asked for.');
    if (state.appliedMediaRevision < state.mediaRevision) {
      throw refuse('CALL_MEDIA_NEGOTIATION_IN_PROGRESS', 'The previous change is still being applied.');
    }
    if (state.mediaMode === payload.targetMode) throw refuse('CALL_MEDIA_TRANSITION_CONFLICT', 'The call is already in this mode.');
    if (state.mediaRevision >= MAX_COUNTER) throw refuse('CALL_MEDIA_UNAVAILABLE', 'No further media revision.');
    const revision = state.mediaRevision + 1;
    call.media = {
      ...state,
      mediaRevision: revision,
      transition: {
        revision,
        requesterUserId: socket.data.userId,
        targetUserId: this._other(call, socket.data.userId),
        targetMode: payload.targetMode,
        status: 'pending',
        requestedAt: stamp(this.now()),
        resolvedAt: null,
      },
    };
    return {
      answer: { ok: true, state: call.media },
      after: () => {
        this._mediaChanged(call);
        this._tell(this._mediaRequestListeners, call);
      },
    };
  }

  mediaDecide(socket, payload, accepted) {
    const call = this._requestCall(socket, payload, ['callId', 'expectedMediaRevision']);
    if (!isCounter(payload.expectedMediaRevision, 1)) throw refuse('VALIDATION_ERROR', 'Invalid media revision.');
    if (call.status !== 'accepted' || !call.media) throw refuse('CALL_MEDIA_UNAVAILABLE', 'The call has no media.');
    const state = call.media;
    const { transition } = state;
    if (!transition || transition.status !== 'pending') throw refuse('CALL_MEDIA_DECISION_CONFLICT', 'There is nothing to answer.');
    if (transition.targetUserId !== socket.data.userId) throw refuse('CALL_MEDIA_RESPONDER_FORBIDDEN', 'The other participant answers this change.');
    if (payload.expectedMediaRevision !== state.mediaRevision) throw refuse('CALL_MEDIA_REVISION_STALE', 'The media revision has moved.');
    const resolved = { ...transition, status: accepted ? 'accepted' : 'declined', resolvedAt: stamp(this.now()) };
    if (accepted) {
      call.media = { ...state, mediaMode: transition.targetMode, transition: resolved };
      call.applications.push({
        contextId: crypto.randomUUID(), mediaRevision: state.mediaRevision, targetMode: transition.targetMode, receipts: {}, converged: false,
      });
    } else {
      // A declined change needs nothing applied.
      call.media = { ...state, appliedMediaRevision: state.mediaRevision, transition: resolved };
    }
    return { answer: { ok: true, state: call.media }, after: () => this._mediaChanged(call) };
  }

  // ---- Media application receipts --------------------------------------------------------------
  // Each accepted change opens one application context; each participant's device reports once that
  // it applied the change, and the second report makes the change converged (applied revision
  // raised, transition gone).

  _applicationCall(socket, operation) {
    if (!validOperation(operation)) throw refuse('VALIDATION_ERROR', 'Invalid application identity.');
    const call = this._participantCall(socket.data.userId, operation.callId);
    if (!call) throw refuse('CALL_NOT_FOUND', 'Call not found.');
    if (!call.media) throw refuse('CALL_MEDIA_APPLIED_UNAVAILABLE', 'The call has no media.');
    if (operation.expectedCallRevision > call.revision) throw refuse('CALL_MEDIA_APPLIED_CONTEXT_STALE', 'Unknown call revision.');
    return call;
  }

  _applicationReply(call, operation, application, userId, outcomeOverride) {
    const receipt = application?.receipts[userId];
    const state = call.media;
    const current = call.status === 'accepted' && application && application === call.applications.at(-1)
      && operation.expectedCallRevision === call.revision && operation.expectedMediaRevision === state.mediaRevision
      && operation.targetMode === state.mediaMode;
    const base = {
      ok: true,
      operation,
      applicationContextId: application ? application.contextId : null,
      callRevision: call.revision,
      state,
    };
    const receiptWire = receipt ? { status: 'recorded', operationId: receipt.operationId, acceptedAt: receipt.acceptedAt }
      : { status: application ? 'absent' : 'unknown', operationId: null, acceptedAt: null };
    if (!application) {
      return { ...base, scope: 'historical', outcome: 'historyUnavailable', receipt: receiptWire, convergence: 'unknown' };
    }
    if (current) {
      const convergence = application.converged ? 'converged' : 'pending';
      let outcome = outcomeOverride ?? (receipt ? 'duplicate' : 'notRegistered');
      if (application.converged && outcomeOverride === undefined) outcome = 'alreadyConverged';
      return { ...base, scope: 'current', outcome, receipt: receiptWire, convergence };
    }
    if (application.converged && receipt) {
      return { ...base, scope: 'historical', outcome: 'alreadyConverged', receipt: receiptWire, convergence: 'converged' };
    }
    if (call.status !== 'accepted') {
      return { ...base, scope: 'historical', outcome: 'terminal', receipt: receiptWire, convergence: 'notConfirmed' };
    }
    return { ...base, scope: 'historical', outcome: 'superseded', receipt: receiptWire, convergence: 'unknown' };
  }

  _applicationOf(call, operation) {
    return call.applications.find((entry) => entry.mediaRevision === operation.expectedMediaRevision
      && entry.targetMode === operation.targetMode) ?? null;
  }

  applicationGet(socket, operation) {
    const call = this._applicationCall(socket, operation);
    const state = call.media;
    if (call.status === 'accepted' && operation.expectedMediaRevision === state.mediaRevision
      && state.transition?.status === 'pending') {
      throw refuse('CALL_MEDIA_APPLIED_NOT_READY', 'The change is not accepted yet.');
    }
    if (operation.expectedMediaRevision > state.mediaRevision) {
      throw refuse('CALL_MEDIA_APPLIED_NOT_READY', 'The change is not asked for yet.');
    }
    const application = this._applicationOf(call, operation);
    if (application && operation.applicationContextId !== null && operation.applicationContextId !== application.contextId) {
      throw refuse('CALL_MEDIA_APPLIED_CONTEXT_STALE', 'Another application context.');
    }
    return { answer: this._applicationReply(call, operation, application, socket.data.userId) };
  }

  // Operation id → digest of the one report registered under it, so that a retried report
  // is answered as a duplicate and a different one under the same id is refused.
  _appliedOperationsOf(call) {
    if (!isObject(call.appliedOperations)) call.appliedOperations = {};
    return call.appliedOperations;
  }

  applicationReport(socket, operation) {
    const call = this._applicationCall(socket, operation);
    if (operation.applicationContextId === null) throw refuse('VALIDATION_ERROR', 'The operation has no context.');
    const userId = socket.data.userId;
    const fault = this._takeMediaAppliedFault(userId);
    // A lost request: nothing is recorded and nothing is answered.
    if (fault?.action === 'drop') return { answer: null, silent: true };
    if (fault?.action === 'refuse') throw refuse(fault.code, 'Refused by the test.');
    const known = this._appliedOperationsOf(call)[operation.operationId];
    if (known !== undefined && known !== operationDigest(operation)) {
      throw refuse('CALL_MEDIA_APPLIED_IDEMPOTENCY_CONFLICT', 'This operation id was reported with other content.');
    }
    const application = this._applicationOf(call, operation);
    if (!application) throw refuse('CALL_MEDIA_APPLIED_HISTORY_LIMIT', 'This change is not known.');
    if (operation.applicationContextId !== application.contextId) {
      throw refuse('CALL_MEDIA_APPLIED_CONTEXT_STALE', 'Another application context.');
    }
    const reply = this._applicationReply(call, operation, application, userId);
    if (reply.scope !== 'current' || application.receipts[userId] || application.converged) return { answer: reply };
    if (call.status !== 'accepted' || !this._holds(call, socket)) {
      throw refuse('CALL_MEDIA_APPLIED_ENDPOINT_NOT_OWNED', 'This connection does not hold the endpoint.');
    }
    application.receipts[userId] = { operationId: operation.operationId, acceptedAt: stamp(this.now()) };
    this._appliedOperationsOf(call)[operation.operationId] = operationDigest(operation);
    let after = null;
    if (application.receipts[call.callerUserId] && application.receipts[call.calleeUserId]) {
      application.converged = true;
      call.media = { ...call.media, appliedMediaRevision: call.media.mediaRevision, transition: null };
      after = () => this._mediaChanged(call);
    }
    return { answer: this._applicationReply(call, operation, application, userId, 'registered'), after };
  }

  // The first armed fault for this user's media application reports, used once.
  _takeMediaAppliedFault(userId) {
    const index = this.mediaAppliedFaults.findIndex((fault) => fault.userId === userId);
    if (index < 0) return null;
    const fault = this.mediaAppliedFaults[index];
    fault.times -= 1;
    if (fault.times <= 0) this.mediaAppliedFaults.splice(index, 1);
    return fault;
  }

  // Control: the next `times` well-formed "call:media:applied" reports of `userId` are lost
  // ("drop": neither recorded nor acknowledged) or refused with `code` ("refuse"). → the faults
  // still armed.
  armMediaAppliedFault({ userId, action, code = 'CALL_MEDIA_APPLIED_UNAVAILABLE', times = 1 }) {
    this.mediaAppliedFaults.push({ userId, action, code, times });
    return this.mediaAppliedFaults.map((entry) => ({ ...entry }));
  }

  // ---- Control (tests) -------------------------------------------------------------------------

  // → true when this acknowledgement of `event` is to go unanswered.
  swallow(event) {
    const left = this.silenced.get(event);
    if (left === undefined) return false;
    if (left !== Infinity) {
      if (left <= 1) this.silenced.delete(event);
      else this.silenced.set(event, left - 1);
    }
    return true;
  }
}

module.exports = {
  CallService, CallRefusal, DEFAULTS, CALLS, validSignal, validOperation, OBJECT_ID, candidateTypeOf,
};
