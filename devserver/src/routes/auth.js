'use strict';

const crypto = require('node:crypto');
const { promisify } = require('node:util');
const { HttpError, badRequest, conflict } = require('../http/errors');
const { reply } = require('../http/respond');
const { guarded } = require('./dev_control');

const scrypt = promisify(crypto.scrypt);

// Account endpoints with real token semantics: an access token is a store session (so every
// other route and the socket handshake accept it), a refresh token rotates on every use and
// dies with sign-out, and a token that was already rotated is answered with the pair it was
// rotated to for a short while, because a client may repeat a refresh whose answer it lost.
// Every record lives in store collections, so /__dev/reset wipes them with the rest.
const ACCOUNTS = 'auth_accounts';          // email → account
const SESSIONS = 'auth_sessions';          // auth session id → session
const REFRESH_TOKENS = 'auth_refresh_tokens'; // sha256(refresh token) → {sessionId, rotatedTo?, rotatedAt?}
const RESET_REQUESTS = 'auth_password_resets';
const COUNTERS = 'auth_counters';

const REPLAY_WINDOW_MS = 60 * 1000;

function register(router, { store, devControl }) {
  const accounts = () => store.collection(ACCOUNTS);
  const sessions = () => store.collection(SESSIONS);
  const refreshTokens = () => store.collection(REFRESH_TOKENS);
  const count = (name) => {
    const counters = store.collection(COUNTERS);
    const entry = counters.get(name) ?? { id: name, value: 0 };
    entry.value += 1;
    counters.set(name, entry);
  };

  router.post('/api/v1/auth/register', async ({ body }) => {
    const name = requiredText(body, 'name').trim();
    const email = normalizeEmail(requiredText(body, 'email'));
    const password = requiredText(body, 'password');
    if (name.length === 0) throw badRequest('Name must not be empty.');
    if (!/^[^@\s]+@[^@\s]+$/.test(email)) throw badRequest('Invalid e-mail address.');
    if (password.length < 6) throw badRequest('Password must have at least 6 characters.');
    const existing = accounts().get(email);
    if (existing) {
      // The same registration sent again (its answer was lost) is the same write.
      if (!existing.verified && existing.name === name && await passwordMatches(existing, password)) {
        return reply(201, registrationAnswer(store, existing));
      }
      throw new HttpError(409, 'email_taken', 'This e-mail is already registered.');
    }
    const account = await createAccount(store, { name, email, password, verified: false });
    return reply(201, registrationAnswer(store, account));
  });

  router.post('/api/v1/auth/verify-email', ({ body }) => {
    const token = requiredText(body, 'token');
    const account = [...accounts().values()].find((a) => a.verificationToken === token);
    if (!account) throw new HttpError(400, 'invalid_verification_token', 'Invalid verification token.');
    account.verified = true;
    return { verified: true };
  });

  router.post('/api/v1/auth/forgot-password', ({ body }) => {
    const email = normalizeEmail(requiredText(body, 'email'));
    // Same answer whether the account exists or not, so the route reveals no addresses.
    const id = store.newId();
    store.collection(RESET_REQUESTS).set(id, { id, email, known: accounts().has(email) });
    return { requested: true };
  });

  router.post('/api/v1/auth/login', async ({ body }) => {
    const email = normalizeEmail(requiredText(body, 'email'));
    const password = requiredText(body, 'password');
    const deviceKey = optionalText(body, 'deviceKey');
    const clientPlatform = optionalText(body, 'clientPlatform');
    const account = accounts().get(email);
    if (!account || !(await passwordMatches(account, password))) {
      throw new HttpError(401, 'invalid_credentials', 'Invalid e-mail or password.');
    }
    count('logins');
    return openSession(store, account, { deviceKey, clientPlatform });
  });

  router.post('/api/v1/auth/refresh', ({ body }) => {
    count('refreshRequests');
    const token = requiredText(body, 'refreshToken');
    const entry = refreshTokens().get(digest(token));
    const session = entry && sessions().get(entry.sessionId);
    if (!session || session.revoked) throw invalidRefreshToken();
    if (entry.rotatedTo) {
      const replayable = Date.now() - entry.rotatedAt <= REPLAY_WINDOW_MS
        && session.refreshTokenDigest === digest(entry.rotatedTo.refreshToken);
      if (!replayable) throw invalidRefreshToken();
      return tokenAnswer(store, session, entry.rotatedTo);
    }
    const pair = rotate(store, session);
    entry.rotatedTo = pair;
    entry.rotatedAt = Date.now();
    return tokenAnswer(store, session, pair);
  });

  router.post('/api/v1/auth/logout', ({ body }) => {
    const token = requiredText(body, 'refreshToken');
    const entry = refreshTokens().get(digest(token));
    const session = entry && sessions().get(entry.sessionId);
    // Signing out twice, or with a token already gone, is the same sign-out.
    if (session && !session.revoked) revoke(store, session);
    return { loggedOut: true };
  });

  router.get('/api/v1/auth/me', (ctx) => {
    const { user } = ctx.requireAuth();
    return { user: publicUser(user) };
  });

  if (!devControl) return;


  // Ends the access tokens of every signed-in session (or of one user's): the next request
  // with them answers 401 while their refresh tokens still work.
  router.post('/__dev/expire-access-tokens', guarded(({ body }) => {
    const userId = optionalText(body ?? {}, 'userId');
    let expired = 0;
    for (const session of sessions().values()) {
      if (session.revoked || (userId && session.userId !== userId)) continue;
      if (store.endSession(session.storeSessionId)) expired += 1;
    }
    return { expired };
  }));

  // A verified account that can sign in at once.
  router.post('/__dev/accounts', guarded(async ({ body }) => {
    const name = requiredText(body, 'name');
    const email = normalizeEmail(requiredText(body, 'email'));
    const password = requiredText(body, 'password');
    if (accounts().has(email)) throw conflict('This e-mail is already registered.');
    const account = await createAccount(store, { name, email, password, verified: true });
    return reply(201, { user: publicUser(store.getUser(account.userId)) });
  }));

  router.get('/__dev/auth-state', guarded(() => {
    const counters = Object.fromEntries([...store.collection(COUNTERS).values()].map((c) => [c.id, c.value]));
    return {
      accounts: [...accounts().values()].map(({ passwordHash, salt, ...rest }) => rest),
      sessions: [...sessions().values()].map(({ refreshTokenDigest, ...rest }) => rest),
      passwordResets: [...store.collection(RESET_REQUESTS).values()],
      refreshRequests: counters.refreshRequests ?? 0,
      logins: counters.logins ?? 0,
    };
  }));
}

async function createAccount(store, { name, email, password, verified }) {
  const user = store.addUser({ username: email, email, name, displayName: name });
  const salt = crypto.randomBytes(16);
  const account = {
    id: email,
    userId: user.id,
    email,
    name,
    salt: salt.toString('base64'),
    passwordHash: (await scrypt(password, salt, 64)).toString('base64'),
    verified,
    verificationToken: randomToken(),
    createdAt: new Date().toISOString(),
  };
  store.collection(ACCOUNTS).set(email, account);
  return account;
}

async function passwordMatches(account, password) {
  const expected = Buffer.from(account.passwordHash, 'base64');
  const actual = await scrypt(password, Buffer.from(account.salt, 'base64'), expected.length);
  return crypto.timingSafeEqual(expected, actual);
}

function registrationAnswer(store, account) {
  return { user: publicUser(store.getUser(account.userId)), verificationToken: account.verificationToken };
}

function openSession(store, account, { deviceKey, clientPlatform }) {
  const session = {
    id: store.newId(),
    userId: account.userId,
    deviceKey: deviceKey ?? null,
    clientPlatform: clientPlatform ?? null,
    revoked: false,
    rotations: 0,
    storeSessionId: null,
    refreshTokenDigest: null,
    createdAt: new Date().toISOString(),
  };
  store.collection(SESSIONS).set(session.id, session);
  const pair = issue(store, session);
  return tokenAnswer(store, session, pair);
}

// A new access token (a store session) and refresh token for the session; the previous access
// token stops working at once.
function issue(store, session) {
  if (session.storeSessionId) store.endSession(session.storeSessionId);
  const storeSession = store.createSession(session.userId);
  const refreshToken = randomToken();
  session.storeSessionId = storeSession.id;
  session.refreshTokenDigest = digest(refreshToken);
  store.collection(REFRESH_TOKENS).set(session.refreshTokenDigest, { id: session.refreshTokenDigest, sessionId: session.id });
  return { accessToken: storeSession.accessToken, refreshToken };
}

function rotate(store, session) {
  session.rotations += 1;
  return issue(store, session);
}

function revoke(store, session) {
  session.revoked = true;
  if (session.storeSessionId) store.endSession(session.storeSessionId);
  session.storeSessionId = null;
}

function tokenAnswer(store, session, pair) {
  return { accessToken: pair.accessToken, refreshToken: pair.refreshToken, user: publicUser(store.getUser(session.userId)) };
}

function publicUser(user) {
  return { id: user.id, name: user.name ?? user.displayName ?? user.username, email: user.email ?? null };
}

const invalidRefreshToken = () => new HttpError(401, 'invalid_refresh_token', 'Invalid refresh token.');

function requiredText(body, key) {
  const value = body?.[key];
  if (typeof value !== 'string' || value.length === 0) throw badRequest(`"${key}" must be a non-empty string.`);
  return value;
}

function optionalText(body, key) {
  const value = body?.[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'string') throw badRequest(`"${key}" must be a string.`);
  return value;
}

const normalizeEmail = (email) => email.trim().toLowerCase();
const randomToken = () => crypto.randomBytes(32).toString('base64url');
const digest = (token) => crypto.createHash('sha256').update(token).digest('hex');

// Opens a session for a user who proved who they are without a password (the passwordless
// routes of sign_in.js), with the same token semantics as a password sign-in.
function openPasswordlessSession(store, userId, device = {}) {
  return openSession(store, { userId }, device);
}

module.exports = { register, openPasswordlessSession, SESSIONS };
