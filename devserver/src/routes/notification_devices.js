'use strict';

const { HttpError } = require('../http/errors');

// Each installation's push device records, in `notification_devices` (key record id):
//   {id, userId, installationId, platform, channel, credential, notificationsPermission,
//    apnsEnvironment?, preferences?, metadata?, status: "active" | "revoked", createdAt, updatedAt,
//    revokedAt?}
// One record per user and installation: registering again replaces what the active one holds, and
// registering after a revoke starts a new record. The credential (the push address) is kept but
// never answered: only the push sender needs it.
const DEVICES = 'notification_devices';
const CHANNELS = { windows: 'wns', android: 'fcm', ios: 'apns' };
const MAX_LIMIT = 100;
const MAX_INSTALLATION_ID = 128;
const MAX_CREDENTIAL = 4096;

const invalid = (message) => new HttpError(400, 'VALIDATION_ERROR', message);
const notFound = () => new HttpError(404, 'NOTIFICATION_DEVICE_NOT_FOUND', 'Notification device not found.');

const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);
const isShortText = (value, max) => typeof value === 'string' && value.trim() !== '' && value.length <= max;

function readInstallationId(value) {
  if (!isShortText(value, MAX_INSTALLATION_ID)) throw invalid('"installationId" must be a non-empty text.');
  return value;
}

// The body of a registration; keys the client may send and nothing else.
function readRegistration(body) {
  if (!isObject(body)) throw invalid('The body must be an object.');
  const known = ['platform', 'channel', 'credential', 'notificationsPermission', 'apnsEnvironment', 'preferences',
    'metadata'];
  const unknown = Object.keys(body).filter((name) => !known.includes(name));
  if (unknown.length > 0) throw invalid(`Unrecognized key(s) in object: ${unknown.map((k) => `'${k}'`).join(', ')}`);
  const { platform, channel, credential, notificationsPermission } = body;
  if (!Object.hasOwn(CHANNELS, platform)) throw invalid('"platform" must be windows, android or ios.');
  if (channel !== CHANNELS[platform]) throw invalid(`"channel" must be ${CHANNELS[platform]} for ${platform}.`);
  const credentialKey = platform === 'windows' ? 'channelUri' : 'token';
  if (!isObject(credential) || Object.keys(credential).length !== 1
      || !isShortText(credential[credentialKey], MAX_CREDENTIAL)) {
    throw invalid(`"credential" must be {"${credentialKey}": text}.`);
  }
  if (!isShortText(notificationsPermission, 64)) throw invalid('"notificationsPermission" must be a text.');
  if (body.apnsEnvironment !== undefined
      && (platform !== 'ios' || !['development', 'production'].includes(body.apnsEnvironment))) {
    throw invalid('"apnsEnvironment" must be development or production, on ios only.');
  }
  if (body.preferences !== undefined && !isObject(body.preferences)) throw invalid('"preferences" must be an object.');
  if (body.metadata !== undefined && !isObject(body.metadata)) throw invalid('"metadata" must be an object.');
  return body;
}

// GET's query: "limit" 1 to 100 (20 when absent) and an optional "installationId"; nothing else.
function readListQuery(query) {
  for (const name of query.keys()) {
    if (name !== 'limit' && name !== 'installationId') throw invalid(`Unrecognized query parameter '${name}'.`);
  }
  let limit = 20;
  if (query.has('limit')) {
    const raw = query.get('limit');
    if (!/^[0-9]{1,3}$/.test(raw) || Number(raw) < 1 || Number(raw) > MAX_LIMIT) {
      throw invalid(`"limit" must be a whole number from 1 to ${MAX_LIMIT}.`);
    }
    limit = Number(raw);
  }
  const installationId = query.has('installationId') ? readInstallationId(query.get('installationId')) : undefined;
  return { limit, installationId };
}

function recordJson(record) {
  const json = {
    id: record.id,
    installationId: record.installationId,
    platform: record.platform,
    channel: record.channel,
    status: record.status,
    notificationsPermission: record.notificationsPermission,
    preferences: record.preferences ?? null,
    createdAt: record.createdAt,
    updatedAt: record.updatedAt,
  };
  if (record.apnsEnvironment !== undefined) json.apnsEnvironment = record.apnsEnvironment;
  if (record.metadata !== undefined) json.metadata = record.metadata;
  if (record.revokedAt !== undefined) json.revokedAt = record.revokedAt;
  return json;
}

function register(router, { store }) {
  const devices = () => store.collection(DEVICES);
  const ownRecords = (userId) => [...devices().values()].filter((record) => record.userId === userId);

  router.put('/api/v1/notification-devices/:installationId', ({ requireUser, params, body }) => {
    const user = requireUser();
    const installationId = readInstallationId(params.installationId);
    const registration = readRegistration(body);
    const now = new Date().toISOString();
    let record = ownRecords(user.id).find((r) => r.installationId === installationId && r.status === 'active');
    if (!record) {
      record = { id: store.newId(), userId: user.id, installationId, status: 'active', createdAt: now };
      devices().set(record.id, record);
    }
    Object.assign(record, {
      platform: registration.platform,
      channel: registration.channel,
      credential: registration.credential,
      notificationsPermission: registration.notificationsPermission,
      updatedAt: now,
    });
    // A registration that leaves out its preferences keeps the ones it sent before.
    if (registration.preferences !== undefined) record.preferences = registration.preferences;
    if (registration.apnsEnvironment !== undefined) record.apnsEnvironment = registration.apnsEnvironment;
    if (registration.metadata !== undefined) record.metadata = registration.metadata;
    return recordJson(record);
  });

  router.get('/api/v1/notification-devices', ({ requireUser, query }) => {
    const user = requireUser();
    const { limit, installationId } = readListQuery(query);
    const items = ownRecords(user.id)
      .filter((record) => installationId === undefined || record.installationId === installationId)
      .sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0))
      .slice(0, limit)
      .map(recordJson);
    return { items };
  });

  router.delete('/api/v1/notification-devices/:id', ({ requireUser, params }) => {
    const user = requireUser();
    const record = devices().get(params.id);
    if (!record || record.userId !== user.id) throw notFound();
    if (record.status !== 'revoked') {
      const now = new Date().toISOString();
      Object.assign(record, { status: 'revoked', revokedAt: now, updatedAt: now });
    }
    return recordJson(record);
  });
}

module.exports = { register };
