'use strict';

const { SECOND_USER } = require('./demo');

// The demo's second user picks up the calls placed to him: he accepts a little later and hangs up
// a while after that, so whoever tries a call in a demo run sees it ring, connect and end. A switch
// between voice and video asked of him he accepts just as late. Every timer is the server's;
// stop() cancels them.
//
// Without a device of his, the server accepts for him and no media ever flows. With
// `deviceAnswers` the run has given him one (a headless client of the app that accepts by itself,
// as late): while he has a connection, accepting is left to it, so the call's media flows between
// two real devices; the server still hangs up for him.
class DemoCallAnswerer {
  constructor({ calls, realtime, timers, changeOutsideRequest, log = () => {} }) {
    Object.assign(this, { calls, realtime, timers, log });
    this.changeOutsideRequest = changeOutsideRequest ?? ((change) => change());
    this.deviceAnswers = false;
    this._remove = null;
    this._pending = new Set();
  }

  get running() {
    return this._remove !== null;
  }

  start() {
    if (this.running) return;
    const removers = [this.calls.onCreated((call) => this._heard(call)),
      this.calls.onMediaRequested((call) => this._asked(call))];
    this._remove = () => removers.forEach((remove) => remove());
  }

  stop() {
    this._remove?.();
    this._remove = null;
    for (const handle of this._pending) this.timers.clearTimeout(handle);
    this._pending.clear();
  }

  _heard(call) {
    if (call.calleeUserId !== SECOND_USER) return;
    const { answerAfterMs, endAfterMs } = this.calls.settings;
    this._later(answerAfterMs, () => {
      // His device accepts about now, by itself; the server still hangs up for him, as late after
      // the pickup as without it.
      if (this._deviceConnected()) {
        this._later(endAfterMs, () => this._endIfAccepted(call.id));
      } else if (this._act(call.id, 'accept')) {
        this._later(endAfterMs, () => this._act(call.id, 'end'));
      }
    });
  }

  _asked(call) {
    const transition = call.media?.transition;
    if (transition?.targetUserId !== SECOND_USER || transition.status !== 'pending') return;
    const { revision } = transition;
    this._later(this.calls.settings.answerAfterMs, () => {
      if (this._deviceConnected()) return;
      try {
        this.changeOutsideRequest(() => this.calls.acceptMediaAs(SECOND_USER, call.id, revision));
      } catch (error) {
        this.log(`devserver: the demo's second user did not accept a media change: ${error.message}`);
      }
    });
  }

  _deviceConnected() {
    return this.deviceAnswers && this.realtime.connections().some((socket) => socket.userId === SECOND_USER);
  }

  // A call his device did not take (it was cancelled meanwhile, or the device lost it) is left alone.
  _endIfAccepted(callId) {
    if (this.calls.calls().get(callId)?.status === 'accepted') this._act(callId, 'end');
  }

  _later(ms, work) {
    const handle = this.timers.setTimeout(() => {
      this._pending.delete(handle);
      work();
    }, ms);
    handle?.unref?.();
    this._pending.add(handle);
  }

  // The caller may have hung up meanwhile, or the store was reset: then there is nothing to do.
  _act(callId, action) {
    try {
      this.changeOutsideRequest(() => this.calls.actAs(SECOND_USER, callId, action));
      return true;
    } catch (error) {
      this.log(`devserver: the demo's second user did not ${action} a call: ${error.message}`);
      return false;
    }
  }
}

module.exports = { DemoCallAnswerer };
