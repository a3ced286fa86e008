'use strict';

const http = require('node:http');
const { Store } = require('./store');
const { Router } = require('./http/router');
const { HttpError, errorBody } = require('./http/errors');
const { readJsonBody, readRawBody, DEFAULT_BODY_LIMIT } = require('./http/body');
const { Reply, sendJson } = require('./http/respond');
const { bearerAuth } = require('./http/auth');
const { attachRealtime } = require('./realtime');
const { ChatHub } = require('./chat_hub');
const { DemoResponder } = require('./demo_responder');
const { CallService } = require('./calls');
const { DemoCallAnswerer } = require('./demo_call_answerer');
const apiRoutes = require('./routes');
const devControlRoutes = require('./routes/dev_control');

// Builds the whole backend without listening, so tests can run it in-process on port 0
// and main.js adds only argument parsing, the listening line and signal handling.
function createServer({
  devControl = false,
  bodyLimit = DEFAULT_BODY_LIMIT,
  store = new Store(),
  log = (line) => process.stderr.write(`${line}\n`),
  // Where the server's own delayed work (the demo's answering user) is scheduled; tests pass a
  // hand-driven one.
  timers = { setTimeout, clearTimeout, setInterval, clearInterval },
  // Call knobs (ringingMs, leaseMs, turnSecret, turnUrls, …); see src/calls.js.
  calls = {},
} = {}) {
  const router = new Router();
  const httpServer = http.createServer((req, res) => {
    handle(req, res).catch((error) => {
      log(`devserver: failed to answer ${req.method} ${req.url}: ${error.stack || error}`);
      res.destroy();
    });
  });
  const realtime = attachRealtime(httpServer, store);
  // Listeners told after every request that may have changed something (any method but GET
  // and HEAD that did not fail), e.g. to tell users their history changed.
  const changeListeners = [];
  const onChange = (listener) => changeListeners.push(listener);
  // Work the server does by itself, outside any request (a timer's message), counts as a change
  // just as a request's does.
  const changeOutsideRequest = (change) => {
    store.changed();
    try {
      return change();
    } finally {
      store.changed();
      announceChange();
    }
  };
  // Run by close(), before the sockets go, e.g. to cancel pending timers.
  const closers = [];
  const onClose = (closer) => closers.push(closer);
  const chatHub = new ChatHub({ log });
  const services = {
    store, realtime, router, log, devControl, onChange, changeOutsideRequest, onClose, chatHub, timers,
  };
  // The demo's answering user; started by --demo or POST /__dev/demo.
  services.demoResponder = new DemoResponder(services);
  onClose(() => services.demoResponder.stop());
  services.calls = new CallService(services, calls);
  services.demoCallAnswerer = new DemoCallAnswerer(services);
  onClose(() => services.demoCallAnswerer.stop());
  onClose(() => services.calls.stop());

  for (const routes of apiRoutes) routes.register(router, services);
  if (devControl) devControlRoutes.register(router, services);

  async function handle(req, res) {
    try {
      const queryAt = req.url.indexOf('?');
      const path = queryAt < 0 ? req.url : req.url.slice(0, queryAt);
      const rawQuery = queryAt < 0 ? '' : req.url.slice(queryAt + 1);
      const found = router.match(req.method, path);
      if (!found) throw new HttpError(404, 'not_found', `No route for ${req.method} ${path}.`);
      if (found.allowed) {
        throw new HttpError(405, 'method_not_allowed', `${req.method} is not allowed on ${path}.`,
          { allowed: found.allowed }, { Allow: found.allowed.join(', ') });
      }
      const ctx = {
        req,
        res,
        method: req.method,
        path,
        params: found.params,
        query: new URLSearchParams(rawQuery),
        // A handler that streams its own body (a large upload) reads `req` itself.
        body: found.route.handler.streamsBody ? undefined
          : found.route.handler.rawBodyLimit
            ? await readRawBody(req, found.route.handler.rawBodyLimit)
            : await readJsonBody(req, bodyLimit),
        ...services,
        requireAuth: () => bearerAuth(req, store),
        requireUser: () => bearerAuth(req, store).user,
      };
      // Raised before and after, so nothing derived while the handler runs outlives it.
      const mayChange = req.method !== 'GET' && req.method !== 'HEAD';
      if (mayChange) store.changed();
      let result;
      try {
        result = await found.route.handler(ctx);
      } finally {
        if (mayChange) store.changed();
      }
      if (mayChange) announceChange();
      if (res.headersSent || res.destroyed) return;
      if (result instanceof Reply) sendJson(req, res, result.status, result.body, result.headers);
      else if (result === undefined) sendJson(req, res, 204, undefined);
      else sendJson(req, res, 200, result);
    } catch (error) {
      sendError(req, res, error);
    }
  }

  function announceChange() {
    for (const listener of changeListeners) {
      try {
        listener();
      } catch (error) {
        log(`devserver: a change listener failed: ${error.stack || error}`);
      }
    }
  }

  function sendError(req, res, error) {
    if (res.headersSent) {
      res.destroy();
      return;
    }
    if (!(error instanceof HttpError)) {
      log(`devserver: ${req.method} ${req.url} failed: ${error.stack || error}`);
      error = new HttpError(500, 'internal_error', 'Internal server error.');
    }
    if (!req.complete) discardRestOfBody(req);
    sendJson(req, res, error.status, errorBody(error.code, error.message, error.details), error.headers);
  }

  // A body refused unread (too large, no route) is read and dropped so the client can
  // finish sending and then read the error; closing at once would make most clients
  // report a broken pipe instead. Past a bound the connection is cut after all.
  function discardRestOfBody(req) {
    const bound = Math.max(bodyLimit * 8, 8 * 1024 * 1024);
    let discarded = 0;
    req.on('data', (chunk) => {
      discarded += chunk.length;
      if (discarded > bound) req.socket.destroy();
    });
    req.resume();
  }

  return {
    httpServer,
    io: realtime.io,
    realtime,
    router,
    store,
    demoResponder: services.demoResponder,
    calls: services.calls,
    demoCallAnswerer: services.demoCallAnswerer,

    // → {host, port, url}. Port 0 picks a free port.
    listen(port = 0, host = '127.0.0.1') {
      return new Promise((resolve, reject) => {
        const onError = (error) => reject(error);
        httpServer.once('error', onError);
        httpServer.listen(port, host, () => {
          httpServer.off('error', onError);
          const address = httpServer.address();
          const shown = address.family === 'IPv6' ? `[${address.address}]` : address.address;
          resolve({ host: address.address, port: address.port, url: `http://${shown}:${address.port}` });
        });
      });
    },

    // Disconnects every socket, stops accepting and drops idle keep-alive connections.
    close() {
      for (const closer of closers.splice(0)) {
        try {
          closer();
        } catch (error) {
          log(`devserver: a closer failed: ${error.stack || error}`);
        }
      }
      return new Promise((resolve) => {
        realtime.disconnectAll();
        realtime.io.close(() => resolve());
        httpServer.closeIdleConnections();
      });
    },
  };
}

module.exports = { createServer, Store };
