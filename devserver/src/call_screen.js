'use strict';

const crypto = require('node:crypto');

// Screen sharing inside an accepted call: one share state per call, bound to the call's revision
// and peer generation, with a screen revision that rises with every change, and the relay of the
// share's own signals between the two endpoints. It lives beside CallService and uses its calls,
// endpoint leases and signal relay (so the relay controls hold, release, duplicate and drop screen
// signals as they do call signals).

const MAX_COUNTER = Number.MAX_SAFE_INTEGER;
const OBJECT_ID = /^[a-fA-F0-9]{24}$/;
const SCREEN_ID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const SOURCE_KINDS = ['display', 'application', 'window', 'systemPicker'];
const LIVE = ['pending', 'accepted'];
const CONTEXT_KEYS = ['callId', 'expectedCallRevision', 'peerGeneration'];
const DECISION_KEYS = [...CONTEXT_KEYS, 'expectedScreenRevision', 'shareId'];
const REQUEST_KEYS = [...CONTEXT_KEYS, 'expectedScreenRevision', 'requestId', 'sourceKind', 'includeSystemAudio'];
const SIGNAL_KEYS = [...CONTEXT_KEYS, 'expectedScreenRevision', 'shareId', 'eventId', 'sequence', 'signal'];
const MAX_SEQUENCE = 256;
// The decision each command makes, and the statuses it may be made from.
const DECISIONS = {
  accept: { from: ['pending'], to: 'accepted', by: 'target' },
  decline: { from: ['pending'], to: 'declined', by: 'target' },
  stop: { from: ['pending', 'accepted', 'expired'], to: 'stopped', by: 'requester' },
};
// Exact key sets of each signal type, in the order they travel.
const SIGNAL_TYPE_KEYS = {
  offer: ['type', 'sdp'],
  answer: ['type', 'sdp'],
  iceCandidate: ['type', 'candidate', 'sdpMid', 'sdpMLineIndex'],
  iceEnd: ['type'],
};

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isCounter = (value) => Number.isSafeInteger(value) && value >= 0 && value <= MAX_COUNTER;
const hasExactKeys = (value, keys) => isObject(value) && Object.keys(value).length === keys.length
  && keys.every((key) => Object.prototype.hasOwnProperty.call(value, key));
const isText = (value, max) => typeof value === 'string' && value.length > 0 && value.length <= max;
const isScreenId = (value) => typeof value === 'string' && SCREEN_ID.test(value);
const stamp = (ms) => new Date(ms).toISOString();
const digest = (value) => crypto.createHash('sha256').update(JSON.stringify(value)).digest('base64');

// → the signal rebuilt with its keys in wire order, or null when its shape or a limit is wrong.
function screenSignal(signal) {
  const keys = isObject(signal) && typeof signal.type === 'string' ? SIGNAL_TYPE_KEYS[signal.type] : undefined;
  if (!keys || !hasExactKeys(signal, keys)) return null;
  if (signal.type === 'offer' || signal.type === 'answer') {
    if (!isText(signal.sdp, 65536)) return null;
  } else if (signal.type === 'iceCandidate') {
    if (!isText(signal.candidate, 4096)) return null;
    if (signal.sdpMid !== null && !isText(signal.sdpMid, 256)) return null;
    if (signal.sdpMLineIndex !== null && !(Number.isInteger(signal.sdpMLineIndex)
      && signal.sdpMLineIndex >= 0 && signal.sdpMLineIndex <= 65535)) return null;
  }
  return Object.fromEntries(keys.map((key) => [key, signal[key]]));
}

class CallScreens {
  constructor(calls, refuse) {
    this.calls = calls;
    this.refuse = refuse;
    this._expiryTimers = new Map(); // callId → timer of the pending invitation
  }

  reset() {
    for (const timer of this._expiryTimers.values()) this.calls.timers.clearTimeout(timer);
    this._expiryTimers.clear();
  }

  // The share side of a call record, made on first use: {screenRevision, status, share, requestId,
  // decided, inbound}. `requestId` is the request that made the share and `decided` the last
  // decision ({command, userId, fromRevision}), so that a repeat after a lost acknowledgement is
  // answered with the state it made; `inbound` is, per sender, the last accepted signal envelope.
  _of(call) {
    if (!isObject(call.screen)) {
      call.screen = { screenRevision: 0, status: 'idle', share: null, requestId: null, decided: null, inbound: {} };
    }
    return call.screen;
  }

  // The state object clients read, bound to the call's revision and peer generation as they are now.
  // Read without making the share side, so a state read leaves the record as it was.
  wire(call) {
    const screen = isObject(call.screen) ? call.screen : { screenRevision: 0, status: 'idle', share: null };
    return {
      version: 1,
      callId: call.id,
      callRevision: call.revision,
      screenRevision: screen.screenRevision,
      peerGeneration: call.peerGeneration,
      status: screen.status,
      share: screen.share ? { ...screen.share } : null,
    };
  }

  _push(call) {
    const state = this.wire(call);
    this.calls.realtime.emitToUser(call.callerUserId, 'call:screen:state', [state]);
    this.calls.realtime.emitToUser(call.calleeUserId, 'call:screen:state', [state]);
  }

  // Moves the share to `status` under a new screen revision; the pending invitation's timer goes.
  // Callers check `_exhausted` first: a request is refused, a timer or the call's own change skips it.
  _move(call, status) {
    const screen = this._of(call);
    screen.screenRevision += 1;
    screen.status = status;
    screen.inbound = {};
    this._clearExpiry(call.id);
  }

  _exhausted(call) {
    return this._of(call).screenRevision >= MAX_COUNTER;
  }

  _clearExpiry(callId) {
    const timer = this._expiryTimers.get(callId);
    if (timer !== undefined) this.calls.timers.clearTimeout(timer);
    this._expiryTimers.delete(callId);
  }

  _armExpiry(call) {
    const { shareId } = call.screen.share;
    const timer = this.calls.timers.setTimeout(() => {
      this._expiryTimers.delete(call.id);
      this.calls.changeOutsideRequest(() => this.expire(call.id, shareId));
    }, this.calls.settings.screenInviteMs);
    timer?.unref?.();
    this._expiryTimers.set(call.id, timer);
  }

  // The pending invitation `shareId` (any, when null) expires now; both hear it. → whether it did.
  expire(callId, shareId = null) {
    const call = this.calls.calls().get(callId);
    const screen = call ? this._of(call) : null;
    if (!screen || screen.status !== 'pending' || (shareId !== null && screen.share.shareId !== shareId)
      || this._exhausted(call)) return false;
    this._move(call, 'expired');
    this._push(call);
    return true;
  }

  // An invitation whose deadline passed reads as expired even before its timer ran.
  _settleDeadline(call) {
    const screen = this._of(call);
    if (screen.status === 'pending' && this.calls.now() >= Date.parse(screen.share.expiresAt)) this.expire(call.id);
  }

  // A live share ends when the call leaves its revision or peer generation: the call ended, or a
  // new peer generation began. Both hear the state under the call's new revision and generation.
  invalidate(call) {
    const screen = call.screen;
    if (!isObject(screen) || !LIVE.includes(screen.status) || this._exhausted(call)) return;
    this._move(call, 'invalidated');
    setImmediate(() => this._push(call));
  }

  // The call of a control request, checked against the context it names.
  _contextCall(socket, payload, keys) {
    if (!hasExactKeys(payload, keys) || typeof payload.callId !== 'string' || !OBJECT_ID.test(payload.callId)
      || !isCounter(payload.expectedCallRevision) || !isCounter(payload.peerGeneration)
      || (keys.includes('expectedScreenRevision') && !isCounter(payload.expectedScreenRevision))) {
      throw this.refuse('VALIDATION_ERROR', 'Invalid screen request.');
    }
    const call = this.calls._participantCall(socket.data.userId, payload.callId);
    if (!call) throw this.refuse('CALL_NOT_FOUND', 'Call not found.');
    if (call.status !== 'accepted' || payload.expectedCallRevision !== call.revision
      || payload.peerGeneration !== call.peerGeneration) {
      throw this.refuse('CALL_SCREEN_STALE', 'The call has moved on.');
    }
    this._settleDeadline(call);
    return call;
  }

  _mustHold(call, socket) {
    if (!this.calls._holds(call, socket)) {
      throw this.refuse('CALL_SCREEN_ENDPOINT_NOT_OWNED', 'This connection does not hold the endpoint.');
    }
  }

  _mustChange(call) {
    if (this._exhausted(call)) throw this.refuse('SERVICE_UNAVAILABLE', 'No further screen revision.');
  }

  _answer(call, changed) {
    return { answer: { ok: true, state: this.wire(call) }, after: changed ? () => this._push(call) : null };
  }

  get(socket, payload) {
    return this._answer(this._contextCall(socket, payload, CONTEXT_KEYS), false);
  }

  request(socket, payload) {
    const call = this._contextCall(socket, payload, REQUEST_KEYS);
    if (!isScreenId(payload.requestId) || !SOURCE_KINDS.includes(payload.sourceKind)
      || typeof payload.includeSystemAudio !== 'boolean') {
      throw this.refuse('VALIDATION_ERROR', 'Invalid screen request.');
    }
    const userId = socket.data.userId;
    const screen = this._of(call);
    // The same request again (its acknowledgement lost) is answered with the share it made.
    if (screen.requestId === payload.requestId.toLowerCase() && screen.share?.requesterUserId === userId) {
      return this._answer(call, false);
    }
    this._mustHold(call, socket);
    const otherId = this.calls._other(call, userId);
    const blocks = this.calls.store.collection('chat_blocks');
    if (blocks.has(`${userId}:${otherId}`)) throw this.refuse('DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER', 'You blocked this person.');
    if (blocks.has(`${otherId}:${userId}`)) throw this.refuse('DIRECT_CONNECTION_UNAVAILABLE', 'This person cannot be reached.');
    if (LIVE.includes(screen.status)) throw this.refuse('CALL_SCREEN_BUSY', 'A screen is already shared or offered.');
    if (payload.expectedScreenRevision !== screen.screenRevision) {
      throw this.refuse('CALL_SCREEN_STALE', 'The screen revision has moved.');
    }
    this._mustChange(call);
    const at = this.calls.now();
    this._move(call, 'pending');
    screen.requestId = payload.requestId.toLowerCase();
    screen.decided = null;
    screen.share = {
      shareId: crypto.randomUUID(),
      requesterUserId: userId,
      targetUserId: otherId,
      sourceKind: payload.sourceKind,
      includeSystemAudio: payload.includeSystemAudio,
      requestedAt: stamp(at),
      expiresAt: stamp(at + this.calls.settings.screenInviteMs),
    };
    this._armExpiry(call);
    return this._answer(call, true);
  }

  // accept, decline, stop of the share the request names, at the screen revision it names.
  decide(socket, payload, command) {
    const call = this._contextCall(socket, payload, DECISION_KEYS);
    if (!isScreenId(payload.shareId)) throw this.refuse('VALIDATION_ERROR', 'Invalid screen request.');
    const userId = socket.data.userId;
    const screen = this._of(call);
    const rule = DECISIONS[command];
    if (!screen.share || screen.share.shareId !== payload.shareId.toLowerCase()) {
      throw this.refuse('CALL_SCREEN_STALE', 'Another share.');
    }
    const role = rule.by === 'target' ? screen.share.targetUserId : screen.share.requesterUserId;
    if (role !== userId) throw this.refuse('CALL_SCREEN_ROLE_FORBIDDEN', `Only the share's ${rule.by} may ${command} it.`);
    const repeat = screen.decided;
    if (repeat && repeat.command === command && repeat.userId === userId
      && repeat.fromRevision === payload.expectedScreenRevision && screen.status === rule.to) {
      return this._answer(call, false);
    }
    if (!rule.from.includes(screen.status)) throw this.refuse('CALL_SCREEN_RESOLVED', `The share is ${screen.status}.`);
    if (payload.expectedScreenRevision !== screen.screenRevision) {
      throw this.refuse('CALL_SCREEN_STALE', 'The screen revision has moved.');
    }
    if (command === 'accept') this._mustHold(call, socket);
    this._mustChange(call);
    screen.decided = { command, userId, fromRevision: screen.screenRevision };
    this._move(call, rule.to);
    return this._answer(call, true);
  }

  // One signal envelope of the accepted share, relayed to the other endpoint as the nine-key
  // envelope. Each sender numbers its envelopes 1, 2, 3 … within the share; the same envelope
  // again (its acknowledgement lost) is answered again and never relayed twice.
  signal(socket, payload) {
    const call = this._contextCall(socket, payload, SIGNAL_KEYS);
    const signal = screenSignal(payload.signal);
    const { sequence } = payload;
    if (!signal || !isScreenId(payload.shareId) || !isScreenId(payload.eventId)
      || !Number.isInteger(sequence) || sequence < 1 || sequence > MAX_SEQUENCE) {
      throw this.refuse('VALIDATION_ERROR', 'Invalid screen signal.');
    }
    const userId = socket.data.userId;
    const screen = this._of(call);
    if (!screen.share || screen.share.shareId !== payload.shareId.toLowerCase()) throw this.refuse('CALL_SCREEN_STALE', 'Another share.');
    if (screen.status !== 'accepted') throw this.refuse('CALL_SCREEN_RESOLVED', `The share is ${screen.status}.`);
    if (payload.expectedScreenRevision !== screen.screenRevision) {
      throw this.refuse('CALL_SCREEN_STALE', 'The screen revision has moved.');
    }
    // The sharer offers, the watcher answers; candidates and their end come from both.
    const isSharer = screen.share.requesterUserId === userId;
    if ((signal.type === 'offer' && !isSharer) || (signal.type === 'answer' && isSharer)) {
      throw this.refuse('CALL_SCREEN_ROLE_FORBIDDEN', `The ${isSharer ? 'sharer' : 'watcher'} may not send this signal.`);
    }
    this._mustHold(call, socket);
    const eventId = payload.eventId.toLowerCase();
    const fingerprint = digest([eventId, sequence, signal]);
    const last = screen.inbound[userId] ?? { sequence: 0, fingerprint: null };
    const answer = { ok: true, eventId: payload.eventId, sequence };
    if (sequence === last.sequence && fingerprint === last.fingerprint) return { answer };
    if (sequence !== last.sequence + 1) throw this.refuse('VALIDATION_ERROR', 'Screen signals out of order.');
    const otherId = this.calls._other(call, userId);
    const other = this.calls._heldEndpoint(call, otherId);
    if (!other) throw this.refuse('SERVICE_UNAVAILABLE', 'The other participant holds no endpoint.');
    screen.inbound[userId] = { sequence, fingerprint };
    const relay = this.calls._relayOf(call.id);
    const entry = this.calls._logSignal(call, eventId, userId, { ...signal, peerGeneration: call.peerGeneration }, {
      channel: 'screen', shareId: screen.share.shareId, screenRevision: screen.screenRevision, sequence,
    });
    const envelope = {
      version: 1,
      callId: call.id,
      callRevision: call.revision,
      screenRevision: screen.screenRevision,
      peerGeneration: call.peerGeneration,
      shareId: screen.share.shareId,
      eventId: payload.eventId,
      sequence,
      signal,
    };
    this.calls._relaySignal(call, relay, entry, {
      toUserId: otherId, toLeaseId: other.leaseId, eventName: 'call:screen:signal', event: envelope,
    }, userId, signal);
    return { answer, silent: entry.ackDropped };
  }
}

module.exports = { CallScreens, screenSignal, SOURCE_KINDS };
