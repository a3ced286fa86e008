'use strict';

const crypto = require('node:crypto');
const { HttpError, badRequest } = require('../http/errors');
const { guarded } = require('./dev_control');

// Phone verification: a six-digit code, delivered (here: written to the log and kept for the
// control route) and sent back. The older route confirms the number the account already has by
// WhatsApp; the number route sets or changes it, by WhatsApp and then, when allowed, by SMS.
// Per user, in store collections (so /__dev/reset wipes them):
//   'phoneAccounts'   user id → {id, phone, verified, whatsappAvailable, smsFallbackPossible,
//                                canSetPhone, canRequestSms, resendAfterSeconds}
//   'phoneChallenges' challenge id → {id, userId, phone, channel, code, route, used}
//   'phoneFailures'   user id → {id, failures: [{route, status, code}]}, each used once
const ACCOUNTS = 'phoneAccounts';
const CHALLENGES = 'phoneChallenges';
const FAILURES = 'phoneFailures';
const ROUTES = ['status', 'start', 'startForNumber', 'verify', 'verifyNumber'];
const PHONE = /^\+[1-9][0-9]{7,14}$/;

function register(router, { store, log, devControl }) {
  const accounts = () => store.collection(ACCOUNTS);
  const challenges = () => store.collection(CHALLENGES);
  const failures = () => store.collection(FAILURES);

  const accountOf = (user) => phoneAccountOf(store, user);
  const save = (account) => accounts().set(account.id, account);

  // A failure set up for this user and route answers in place of the route, once.
  const failIfAsked = (user, route) => {
    const entry = failures().get(user.id);
    const index = entry ? entry.failures.findIndex((failure) => failure.route === route) : -1;
    if (index < 0) return;
    const [failure] = entry.failures.splice(index, 1);
    throw new HttpError(failure.status, failure.code ?? 'phone_failure', `Failure set up for ${route}.`);
  };

  const issue = (user, phone, channel, route, previous) => {
    if (previous) challenges().delete(previous);
    const challenge = {
      id: crypto.randomBytes(12).toString('hex'),
      userId: user.id,
      phone,
      channel,
      route,
      code: String(crypto.randomInt(0, 1000000)).padStart(6, '0'),
      used: false,
    };
    challenges().set(challenge.id, challenge);
    log(`devserver: phone code for ${user.id} (${phone} by ${channel}): ${challenge.code}`);
    return challenge;
  };

  // The challenge of this user and route with this code, used up; a wrong or spent code is a
  // proof the server does not accept.
  const redeem = (user, route, body) => {
    const { challengeId, code } = body ?? {};
    if (typeof challengeId !== 'string' || typeof code !== 'string') {
      throw badRequest('"challengeId" and "code" must be strings.');
    }
    const challenge = challenges().get(challengeId);
    if (!challenge || challenge.userId !== user.id || challenge.route !== route) {
      throw new HttpError(410, 'PHONE_CHALLENGE_EXPIRED', 'No such code in progress.');
    }
    if (challenge.used || challenge.code !== code) {
      throw new HttpError(401, 'PHONE_PROOF_INVALID', 'The code does not match.');
    }
    challenge.used = true;
    return challenge;
  };

  const takenByAnother = (user, phone) => [...store.users.values()]
    .filter((other) => other.id !== user.id)
    .map((other) => accountOf(other))
    .some((account) => account.verified && account.phone === phone);

  router.get('/api/v1/profile/phone/verification', ({ requireUser }) => {
    const user = requireUser();
    failIfAsked(user, 'status');
    const { id, resendAfterSeconds, ...state } = accountOf(user);
    return state;
  });

  router.post('/api/v1/profile/phone/whatsapp/start', ({ requireUser, body }) => {
    const user = requireUser();
    failIfAsked(user, 'start');
    if (body?.consent !== true) throw badRequest('"consent" must be true.');
    const account = accountOf(user);
    if (!account.phone) throw new HttpError(422, 'PHONE_MISSING', 'The account has no phone number.');
    if (account.verified) throw new HttpError(409, 'PHONE_ALREADY_VERIFIED', 'The phone is already verified.');
    if (!account.whatsappAvailable) throw new HttpError(503, 'WHATSAPP_UNAVAILABLE', 'WhatsApp is unavailable.');
    return { challengeId: issue(user, account.phone, 'whatsapp', 'whatsapp').id };
  });

  router.post('/api/v1/profile/phone/verification/start', ({ requireUser, body }) => {
    const user = requireUser();
    failIfAsked(user, 'startForNumber');
    const { phone, consent, channel, previousChallengeId } = body ?? {};
    if (consent !== true) throw badRequest('"consent" must be true.');
    if (typeof phone !== 'string' || !PHONE.test(phone)) {
      throw new HttpError(422, 'PHONE_INVALID', 'The phone must be "+" and 8 to 15 digits.');
    }
    const account = accountOf(user);
    if (!account.canSetPhone) throw new HttpError(403, 'PHONE_CHANGE_FORBIDDEN', 'This account cannot set its phone.');
    if (takenByAnother(user, phone)) throw new HttpError(409, 'PHONE_ALREADY_VERIFIED', 'The number belongs to another account.');
    if (channel === 'sms') {
      const previous = challenges().get(previousChallengeId);
      if (!account.canRequestSms) throw new HttpError(403, 'SMS_UNAVAILABLE', 'SMS codes are unavailable.');
      if (!previous || previous.userId !== user.id || previous.phone !== phone || previous.channel !== 'whatsapp') {
        throw new HttpError(410, 'PHONE_CHALLENGE_EXPIRED', 'The previous code is not in progress.');
      }
    } else if (channel !== 'whatsapp' || previousChallengeId !== undefined) {
      throw badRequest('"channel" must be "whatsapp" (first code) or "sms" (with "previousChallengeId").');
    }
    const challenge = issue(user, phone, channel, 'number', channel === 'sms' ? previousChallengeId : undefined);
    return { challengeId: challenge.id, deliveryChannel: channel, resendAfterSeconds: account.resendAfterSeconds };
  });

  router.post('/api/v1/profile/phone/whatsapp/verify', ({ requireUser, body }) => {
    const user = requireUser();
    failIfAsked(user, 'verify');
    const challenge = redeem(user, 'whatsapp', body);
    save({ ...accountOf(user), phone: challenge.phone, verified: true });
    return { verified: true };
  });

  router.post('/api/v1/profile/phone/verification/verify', ({ requireUser, body }) => {
    const user = requireUser();
    failIfAsked(user, 'verifyNumber');
    if (typeof body?.phone !== 'string') throw badRequest('"phone" must be a string.');
    const challenge = redeem(user, 'number', body);
    if (challenge.phone !== body.phone) throw new HttpError(422, 'PHONE_MISMATCH', 'The code was sent to another number.');
    if (takenByAnother(user, challenge.phone)) {
      throw new HttpError(409, 'PHONE_ALREADY_VERIFIED', 'The number belongs to another account.');
    }
    save({ ...accountOf(user), phone: challenge.phone, verified: true, whatsappAvailable: true });
    return { verified: true, phone: challenge.phone };
  });

  if (!devControl) return;

  // The codes sent to a user, newest last, with whether each was used.
  router.get('/__dev/phone/codes', guarded(({ query }) => {
    const userId = query.get('userId');
    if (!userId) throw badRequest('"userId" is required.');
    const codes = [...challenges().values()].filter((challenge) => challenge.userId === userId)
      .map(({ id, phone, channel, code, used }) => ({ challengeId: id, phone, channel, code, used }));
    return { codes };
  }));

  // Sets a user's number and flags; the fields not given keep their values.
  router.post('/__dev/phone/status', guarded(({ body }) => {
    const user = userFrom(store, body);
    const next = { ...accountOf(user) };
    if (body.phone !== undefined) {
      if (body.phone !== null && typeof body.phone !== 'string') throw badRequest('"phone" must be a string or null.');
      next.phone = body.phone;
    }
    for (const flag of ['verified', 'whatsappAvailable', 'smsFallbackPossible', 'canSetPhone', 'canRequestSms']) {
      if (body[flag] === undefined) continue;
      if (typeof body[flag] !== 'boolean') throw badRequest(`"${flag}" must be a boolean.`);
      next[flag] = body[flag];
    }
    if (body.resendAfterSeconds !== undefined) {
      if (!Number.isSafeInteger(body.resendAfterSeconds) || body.resendAfterSeconds < 0) {
        throw badRequest('"resendAfterSeconds" must be an integer of 0 or more.');
      }
      next.resendAfterSeconds = body.resendAfterSeconds;
    }
    save(next);
    const { id, ...state } = next;
    return state;
  }));

  // The next call of a route by this user fails with this status and error code.
  router.post('/__dev/phone/failures', guarded(({ body }) => {
    const user = userFrom(store, body);
    const { route, status, code } = body;
    if (!ROUTES.includes(route)) throw badRequest(`"route" must be one of ${ROUTES.join(', ')}.`);
    if (!Number.isSafeInteger(status) || status < 400 || status > 599) throw badRequest('"status" must be 400 to 599.');
    if (code !== undefined && typeof code !== 'string') throw badRequest('"code" must be a string.');
    const entry = failures().get(user.id) ?? { id: user.id, failures: [] };
    entry.failures.push({ route, status, code });
    failures().set(user.id, entry);
    return { pending: entry.failures.length };
  }));
}

function userFrom(store, body) {
  const userId = body?.userId;
  if (typeof userId !== 'string') throw badRequest('"userId" is required.');
  const user = store.getUser(userId);
  if (!user) throw badRequest(`No user ${userId}.`);
  return user;
}

// The phone state of a user; one who never went through verification has the seeded `phone`
// (verified only when seeded with `phoneVerified: true`). The contact directory reads it too.
function phoneAccountOf(store, user) {
  return store.collection(ACCOUNTS).get(user.id) ?? {
    id: user.id,
    phone: typeof user.phone === 'string' ? user.phone : null,
    verified: typeof user.phone === 'string' && user.phoneVerified === true,
    whatsappAvailable: typeof user.phone === 'string',
    smsFallbackPossible: false,
    canSetPhone: true,
    canRequestSms: true,
    resendAfterSeconds: 60,
  };
}

module.exports = { register, phoneAccountOf };
