'use strict';

const crypto = require('node:crypto');
const { HttpError, badRequest, notFound } = require('../http/errors');
const { reply } = require('../http/respond');
const { guarded } = require('./dev_control');
const { openPasswordlessSession, SESSIONS } = require('./auth');

// Passwordless sign-in: the server's access policy, e-mail code challenges, onboarding of new
// users and QR device links that an already signed-in device approves. The e-mail code is
// written to the server's log (there is no mail here), so a person running the demo can sign
// in; tests read it through a control route instead.
const SETTINGS = 'sign_in_settings';
const CHALLENGES = 'sign_in_challenges';
const PROFILES = 'sign_in_profiles';
const LINKS = 'sign_in_device_links';

const CHALLENGE_TTL_MS = 10 * 60 * 1000;
const PROFILE_TTL_MS = 30 * 60 * 1000;
const MAX_CODE_ATTEMPTS = 5;
const LINK_PREFIX = 'trivalo://link-device/v1/';
const PLATFORMS = ['windows', 'android', 'ios'];
const KEY_PATTERN = /^[A-Za-z0-9_-]{43}$/;

const DEFAULT_POLICY = {
  configured: true,
  mobileMethod: 'email',
  windowsMethod: 'email',
  maxDevices: 4,
  revision: 1,
  publicDemo: false,
  mobileQrEnabled: true,
  passwordlessOnly: false,
};
const DEFAULT_LINK_TTL_SECONDS = 300;

function register(router, { store, log, devControl }) {
  const settings = () => {
    const collection = store.collection(SETTINGS);
    let entry = collection.get('current');
    if (!entry) {
      entry = { id: 'current', policy: { ...DEFAULT_POLICY }, linkTtlSeconds: DEFAULT_LINK_TTL_SECONDS };
      collection.set('current', entry);
    }
    return entry;
  };
  const challenges = () => store.collection(CHALLENGES);
  const profiles = () => store.collection(PROFILES);
  const links = () => store.collection(LINKS);
  const now = () => Date.now();

  const userByEmail = (email) => store.snapshot().users.find((user) => user.email === email) ?? null;

  // An account holds at most maxDevices installations; signing in again on one of them is fine.
  const assertDeviceRoom = (userId, deviceKey) => {
    const devices = new Set();
    for (const session of store.collection(SESSIONS).values()) {
      if (session.userId === userId && !session.revoked && session.deviceKey) devices.add(session.deviceKey);
    }
    devices.delete(deviceKey);
    if (devices.size >= settings().policy.maxDevices) {
      throw new HttpError(403, 'DEVICE_LIMIT_REACHED', 'The account has reached its device limit.');
    }
  };

  const signIn = (userId, { deviceKey, clientPlatform }) => {
    assertDeviceRoom(userId, deviceKey);
    return openPasswordlessSession(store, userId, { deviceKey, clientPlatform });
  };

  router.get('/api/v1/auth/methods', () => ({ ...settings().policy }));

  router.post('/api/v1/auth/challenges', ({ body }) => {
    const clientPlatform = oneOf(body, 'clientPlatform', PLATFORMS);
    const method = requiredText(body, 'method');
    const deviceKey = matching(body, 'deviceKey', KEY_PATTERN);
    const { policy } = settings();
    const allowed = clientPlatform === 'windows' ? policy.windowsMethod : policy.mobileMethod;
    // Phone methods need an outside provider this server does not have.
    if (!policy.configured || method !== 'email' || allowed !== 'email') {
      throw new HttpError(403, 'METHOD_NOT_ALLOWED', 'This sign-in method is not available.');
    }
    const email = requiredText(body, 'email').trim().toLowerCase();
    if (!/^[^@\s]+@[^@\s]+$/.test(email)) throw badRequest('Invalid e-mail address.');
    const challenge = {
      id: store.newId(),
      email,
      code: String(crypto.randomInt(0, 1000000)).padStart(6, '0'),
      clientPlatform,
      deviceKey,
      attempts: 0,
      used: false,
      expiresAt: now() + CHALLENGE_TTL_MS,
    };
    challenges().set(challenge.id, challenge);
    log(`devserver: sign-in code for ${email}: ${challenge.code}`);
    return reply(201, { challengeId: challenge.id, expiresAt: new Date(challenge.expiresAt).toISOString() });
  });

  router.post('/api/v1/auth/challenges/:challengeId/verify', ({ params, body }) => {
    const challenge = challenges().get(params.challengeId);
    if (!challenge) throw notFound('Unknown challenge.');
    if (challenge.used || challenge.expiresAt <= now()) {
      throw new HttpError(410, 'CHALLENGE_EXPIRED', 'The code has expired.');
    }
    if (challenge.attempts >= MAX_CODE_ATTEMPTS) {
      throw new HttpError(429, 'TOO_MANY_ATTEMPTS', 'Too many attempts.');
    }
    const code = requiredText(body, 'code');
    if (!timingSafeTextEqual(code, challenge.code)) {
      challenge.attempts += 1;
      throw new HttpError(400, 'INVALID_CODE', 'Invalid code.');
    }
    challenge.used = true;
    const device = { deviceKey: challenge.deviceKey, clientPlatform: challenge.clientPlatform };
    const user = userByEmail(challenge.email);
    if (user) return signIn(user.id, device);
    const profile = { id: randomToken(), email: challenge.email, ...device, used: false, expiresAt: now() + PROFILE_TTL_MS };
    profiles().set(profile.id, profile);
    return { requiresProfile: true, profileToken: profile.id };
  });

  router.post('/api/v1/auth/onboarding', ({ body }) => {
    const profile = profiles().get(requiredText(body, 'profileToken'));
    if (!profile || profile.used || profile.expiresAt <= now()) {
      throw new HttpError(401, 'INVALID_PROFILE_TOKEN', 'Invalid or expired profile token.');
    }
    const name = profileName(requiredText(body, 'name'));
    const username = profileUsername(optionalText(body, 'username'));
    if (username !== undefined && store.findUserByUsername(username)) {
      throw new HttpError(409, 'USERNAME_UNAVAILABLE', 'This username is taken.');
    }
    const phone = internationalPhone(optionalText(body, 'phone'));
    if (userByEmail(profile.email)) throw new HttpError(409, 'conflict', 'This e-mail already has an account.');
    let chosen = username ?? profile.email;
    while (store.findUserByUsername(chosen)) chosen = `${profile.email}.${crypto.randomInt(1000, 10000)}`;
    const user = store.addUser({ username: chosen, email: profile.email, name, displayName: name, ...(phone ? { phone } : {}) });
    profile.used = true;
    return signIn(user.id, { deviceKey: profile.deviceKey, clientPlatform: profile.clientPlatform });
  });

  const linkAllowed = (clientPlatform) => {
    const { policy } = settings();
    if (!policy.configured) return false;
    return clientPlatform === 'windows' ? policy.windowsMethod === 'qr' : policy.mobileQrEnabled === true;
  };
  const refuseLinking = () => new HttpError(403, 'QR_LINK_DISABLED', 'QR linking is disabled for this device.');
  const liveLink = (id) => {
    const link = links().get(id);
    if (!link) throw notFound('Unknown device link.');
    if (link.consumed || link.expiresAt <= now()) throw new HttpError(410, 'LINK_EXPIRED', 'The device link has expired.');
    return link;
  };

  router.post('/api/v1/auth/device-links', ({ body }) => {
    const clientPlatform = oneOf(body, 'clientPlatform', PLATFORMS);
    const challenge = matching(body, 'challenge', KEY_PATTERN);
    const deviceKey = matching(body, 'deviceKey', KEY_PATTERN);
    if (!linkAllowed(clientPlatform)) throw refuseLinking();
    const id = randomToken();
    const link = {
      id,
      clientPlatform,
      challenge,
      deviceKey,
      approvedBy: null,
      consumed: false,
      expiresAt: now() + settings().linkTtlSeconds * 1000,
    };
    links().set(id, link);
    return reply(201, { id, qrPayload: LINK_PREFIX + id, expiresAt: new Date(link.expiresAt).toISOString() });
  });

  router.post('/api/v1/auth/device-links/:linkId/consume', ({ params, body }) => {
    const link = liveLink(params.linkId);
    const verifier = matching(body, 'verifier', KEY_PATTERN);
    // Only the screen that created the link holds the verifier behind its challenge.
    const proof = crypto.createHash('sha256').update(verifier, 'ascii').digest('base64url');
    if (!timingSafeTextEqual(proof, link.challenge)) throw new HttpError(403, 'INVALID_VERIFIER', 'Invalid verifier.');
    if (!link.approvedBy) return reply(202, { status: 'pending' });
    const answer = signIn(link.approvedBy, { deviceKey: link.deviceKey, clientPlatform: link.clientPlatform });
    link.consumed = true;
    return answer;
  });

  router.get('/api/v1/auth/device-links/:linkId', ({ params, requireUser }) => {
    requireUser();
    const link = liveLink(params.linkId);
    return {
      id: link.id,
      clientPlatform: link.clientPlatform,
      expiresAt: new Date(link.expiresAt).toISOString(),
      status: link.approvedBy ? 'approved' : 'pending',
    };
  });

  router.post('/api/v1/auth/device-links/:linkId/approve', ({ params, requireUser }) => {
    const user = requireUser();
    const link = liveLink(params.linkId);
    if (!linkAllowed(link.clientPlatform)) throw refuseLinking();
    if (link.approvedBy && link.approvedBy !== user.id) throw new HttpError(409, 'conflict', 'Already approved by another account.');
    link.approvedBy = user.id;
    return undefined;
  });

  if (!devControl) return;


  // Changes the policy (any of its members) and the lifetime of new device links.
  router.post('/__dev/sign-in/policy', guarded(({ body }) => {
    const entry = settings();
    const { linkTtlSeconds, ...policy } = body ?? {};
    if (linkTtlSeconds !== undefined) {
      if (!Number.isInteger(linkTtlSeconds) || linkTtlSeconds < 1) throw badRequest('"linkTtlSeconds" must be a positive integer.');
      entry.linkTtlSeconds = linkTtlSeconds;
    }
    entry.policy = { ...entry.policy, ...policy, revision: entry.policy.revision + 1 };
    return { policy: entry.policy, linkTtlSeconds: entry.linkTtlSeconds };
  }));

  // The latest code sent to an address.
  router.get('/__dev/sign-in/codes', guarded(({ query }) => {
    const email = (query.get('email') ?? '').trim().toLowerCase();
    const found = [...challenges().values()].filter((c) => c.email === email).pop();
    if (!found) throw notFound('No code for this address.');
    return { email, challengeId: found.id, code: found.code };
  }));

  router.get('/__dev/sign-in/device-links', guarded(() => ({
    links: [...links().values()].map(({ challenge, ...rest }) => ({ ...rest, expiresAt: new Date(rest.expiresAt).toISOString() })),
  })));

  // Ends a link now, so a test can see the 410 without waiting.
  router.post('/__dev/sign-in/device-links/:linkId/expire', guarded(({ params }) => {
    const link = links().get(params.linkId);
    if (!link) throw notFound('Unknown device link.');
    link.expiresAt = now() - 1;
    return { expired: true };
  }));
}

// Onboarding checks what the client's profile form checks, the same way: texts are trimmed of what
// the client's string type counts as space (not String.prototype.trim's set: U+0085 is space there,
// U+FEFF is not), the user name is matched in lower case and a phone must be the international
// number the client builds from the device's calling code.
const CLIENT_SPACE = /[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]/.source;
const CLIENT_TRIM = new RegExp(`^${CLIENT_SPACE}+|${CLIENT_SPACE}+$`, 'g');
// Control characters and the marks that reorder text would let a name hide or disguise what
// surrounds it wherever it is shown.
const HIDDEN_OR_REORDERING = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/;
const USERNAME_PATTERN = /^[a-z0-9_]{3,32}$/;
const INTERNATIONAL_PHONE = /^\+[1-9]\d{6,14}$/;

const clientTrim = (text) => text.replace(CLIENT_TRIM, '');

function profileName(text) {
  const name = clientTrim(text);
  if (name.length === 0 || name.length > 80 || HIDDEN_OR_REORDERING.test(name)) throw badRequest('Invalid name.');
  return name;
}

// Optional; kept in lower case, as the client sends it.
function profileUsername(text) {
  if (text === undefined) return undefined;
  const username = clientTrim(text).toLowerCase();
  if (!USERNAME_PATTERN.test(username)) throw badRequest('Invalid username.');
  return username;
}

// Optional; the international form the client builds from the device's calling code.
function internationalPhone(text) {
  if (text === undefined) return undefined;
  if (!INTERNATIONAL_PHONE.test(text)) throw badRequest('Invalid phone number.');
  return text;
}

function requiredText(body, key) {
  const value = body?.[key];
  if (typeof value !== 'string' || value.length === 0) throw badRequest(`"${key}" must be a non-empty string.`);
  return value;
}

function optionalText(body, key) {
  const value = body?.[key];
  if (value === undefined || value === null || value === '') return undefined;
  if (typeof value !== 'string') throw badRequest(`"${key}" must be a string.`);
  return value;
}

function oneOf(body, key, allowed) {
  const value = requiredText(body, key);
  if (!allowed.includes(value)) throw badRequest(`"${key}" must be one of ${allowed.join(', ')}.`);
  return value;
}

function matching(body, key, pattern) {
  const value = requiredText(body, key);
  if (!pattern.test(value)) throw badRequest(`Invalid "${key}".`);
  return value;
}

function timingSafeTextEqual(a, b) {
  const left = Buffer.from(String(a));
  const right = Buffer.from(String(b));
  return left.length === right.length && crypto.timingSafeEqual(left, right);
}

const randomToken = () => crypto.randomBytes(32).toString('base64url');

module.exports = { register, LINK_PREFIX };
