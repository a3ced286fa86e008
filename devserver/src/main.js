#!/usr/bin/env node
'use strict';

const fs = require('node:fs');
const { parseArgs } = require('node:util');
const { createServer } = require('./server');
const { DEFAULT_BODY_LIMIT } = require('./http/body');
const { seedDemo, seedHome } = require('./demo');
const { mediaList } = require('./routes/media');
const { SignInKeeper } = require('./sign_in_keeper');

const USAGE = `usage: node devserver/src/main.js [--host 127.0.0.1] [--port 8787] [--dev-control]
                                   [--body-limit BYTES] [--exit-on-stdin-end] [--seed-demo] [--demo]
                                   [--turn-urls URL,URL] [--turn-secret-file PATH] [--keep-sign-ins FILE]
                                   [--second-user-device]
  --port 0               pick a free port (the listening line tells which)
  --turn-urls            the TURN relay handed to calls (else TRIVALO_DEVSERVER_TURN_URLS)
  --turn-secret-file     a file holding the relay's static auth secret (else
                         TRIVALO_DEVSERVER_TURN_SECRET; without either, a secret of this run)
  --dev-control          mount the loopback-only /__dev/* control routes
  --exit-on-stdin-end    stop when standard input closes (a parent process died)
  --seed-demo            start with the demo account, a second user and their contacts
  --demo                 as --seed-demo, plus about thirty conversations of the demo account
  --keep-sign-ins FILE   keep the users who are signed in and their sessions in FILE between runs
                         and a second user who answers what he is sent
  --second-user-device   the second user takes the calls placed to him on a device of his own
                         (scripts/launch starts one): while it is connected, the server leaves
                         accepting calls and switches to it and only hangs up for him`;

// Forced exit if connections refuse to close after a shutdown signal.
const SHUTDOWN_GRACE_MS = 5000;

function fail(message) {
  process.stderr.write(`devserver: ${message}\n${USAGE}\n`);
  process.exit(2);
}

function parseOptions(argv) {
  let values;
  try {
    ({ values } = parseArgs({
      args: argv,
      options: {
        host: { type: 'string', default: '127.0.0.1' },
        port: { type: 'string', default: '8787' },
        'dev-control': { type: 'boolean', default: false },
        'body-limit': { type: 'string', default: String(DEFAULT_BODY_LIMIT) },
        'exit-on-stdin-end': { type: 'boolean', default: false },
        'seed-demo': { type: 'boolean', default: false },
        demo: { type: 'boolean', default: false },
        'turn-urls': { type: 'string' },
        'turn-secret-file': { type: 'string' },
        'keep-sign-ins': { type: 'string' },
        'second-user-device': { type: 'boolean', default: false },
        help: { type: 'boolean', default: false },
      },
    }));
  } catch (error) {
    fail(error.message);
  }
  if (values.help) {
    process.stdout.write(`${USAGE}\n`);
    process.exit(0);
  }
  const port = Number(values.port);
  if (!/^\d+$/.test(values.port) || port > 65535) fail(`bad --port ${values.port}`);
  const bodyLimit = Number(values['body-limit']);
  if (!/^\d+$/.test(values['body-limit']) || bodyLimit < 1) fail(`bad --body-limit ${values['body-limit']}`);
  return {
    host: values.host,
    port,
    devControl: values['dev-control'],
    bodyLimit,
    exitOnStdinEnd: values['exit-on-stdin-end'],
    seedDemo: values['seed-demo'] || values.demo,
    demo: values.demo,
    turnUrls: values['turn-urls'],
    turnSecretFile: values['turn-secret-file'],
    keepSignIns: values['keep-sign-ins'],
    secondUserDevice: values['second-user-device'],
  };
}

// The TURN relay the calls hand out credentials for: a test's own relay is given at start, on the
// command line or in the environment. The secret comes from a file or the environment, never from
// the command line, which every process on the machine can read. Without one each run makes up its
// own, so nothing that ships carries one.
function callOptions(options) {
  const calls = {};
  let secret = process.env.TRIVALO_DEVSERVER_TURN_SECRET;
  if (options.turnSecretFile !== undefined) {
    try {
      secret = fs.readFileSync(options.turnSecretFile, 'utf8').replace(/\r?\n$/, '');
    } catch (error) {
      fail(`cannot read --turn-secret-file: ${error.code ?? error.message}`);
    }
    if (secret.length === 0) fail('--turn-secret-file is empty');
  }
  if (secret) calls.turnSecret = secret;
  const urls = options.turnUrls ?? process.env.TRIVALO_DEVSERVER_TURN_URLS;
  if (urls !== undefined) {
    const list = urls.split(',').map((url) => url.trim()).filter((url) => url.length > 0);
    if (list.length === 0 || list.some((url) => !/^turns?:[^\s]+$/.test(url))) fail(`bad TURN URLs ${urls}`);
    calls.turnUrls = list;
  }
  return calls;
}

async function main() {
  const options = parseOptions(process.argv.slice(2));
  const server = createServer({ devControl: options.devControl, bodyLimit: options.bodyLimit, calls: callOptions(options) });
  if (options.seedDemo) {
    for (const { name, email } of seedDemo(server.store)) {
      process.stderr.write(`devserver: demo user ${name} <${email}> (sign in with the code logged here)\n`);
    }
    server.demoCallAnswerer.deviceAnswers = options.secondUserDevice;
    server.demoCallAnswerer.start();
    process.stderr.write(`devserver: Rui Teste picks up the calls placed to him${options.secondUserDevice
      ? ' on his own device' : ''} and hangs up a little later\n`);
  }
  if (options.demo) {
    const { conversations, secondUser } = seedHome(server.store);
    server.demoResponder.start();
    process.stderr.write(`devserver: demo home with ${conversations} conversations; ${secondUser.name} answers what he is sent\n`);
    for (const video of mediaList(server.store)) process.stderr.write(`devserver: demo video ${video.kind} ${video.path}\n`);
  }

  let keeper = null;
  if (options.keepSignIns !== undefined) {
    keeper = new SignInKeeper(server.store, options.keepSignIns);
    let restored;
    try {
      restored = keeper.restore();
    } catch (error) {
      fail(error.message);
    }
    keeper.start();
    process.stderr.write(`devserver: sign-ins kept in ${options.keepSignIns} (${restored} restored)\n`);
  }

  let address;
  try {
    address = await server.listen(options.port, options.host);
  } catch (error) {
    process.stderr.write(`devserver: cannot listen on ${options.host}:${options.port}: ${error.message}\n`);
    process.exit(1);
  }
  if (options.devControl && !/^(127\.|::1$|localhost$)/.test(options.host)) {
    process.stderr.write('devserver: warning: --dev-control on a non-loopback address; '
      + 'control routes still answer only loopback callers\n');
  }
  // Test harnesses wait for exactly this line; stdout to a pipe is synchronous here.
  process.stdout.write(`trivalo-devserver listening on ${address.url}\n`);

  let stopping = false;
  const stop = (reason) => {
    if (stopping) return;
    stopping = true;
    process.stderr.write(`devserver: stopping (${reason})\n`);
    try {
      keeper?.flush();
    } catch (error) {
      process.stderr.write(`devserver: the sign-ins could not be kept: ${error.message}\n`);
    }
    setTimeout(() => process.exit(1), SHUTDOWN_GRACE_MS).unref();
    server.close().then(() => process.exit(0));
  };
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
  if (options.exitOnStdinEnd) {
    process.stdin.on('end', () => stop('stdin closed'));
    process.stdin.on('error', () => stop('stdin error'));
    process.stdin.resume();
  }
}

main();
