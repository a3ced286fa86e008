'use strict';

const { SECOND_USER } = require('./demo');

// The demo's second user picks up the calls placed to him: he accepts a little later and hangs up
// a while after that, so whoever tries a call in a demo run sees it ring, connect and end. A switch
// between voice and video asked of him he accepts just as late. He has no device, so no media ever
// flows. Every timer is the server's; stop() cancels them.
class DemoCallAnswerer {
  constructor({ calls, timers, changeOutsideRequest, log = () => {} }) {
    Object.assign(this, { calls, timers, log });
    this.changeOutsideRequest = changeOutsideRequest ?? ((change) => change());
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
      if (this._act(call.id, 'accept')) this._later(endAfterMs, () => this._act(call.id, 'end'));
    });
  }

  _asked(call) {
    const transition = call.media?.transition;
    if (transition?.targetUserId !== SECOND_USER || transition.status !== 'pending') return;
    const { revision } = transition;
    this._later(this.calls.settings.answerAfterMs, () => {
      try {
        this.changeOutsideRequest(() => this.calls.acceptMediaAs(SECOND_USER, call.id, revision));
      } catch (error) {
        this.log(`devserver: the demo's second user did not accept a media change: ${error.message}`);
      }
    });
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
