'use strict';

const { badRequest } = require('../http/errors');

// The signed-in user's own profile. The record is built from the user (displayName, about,
// profileUpdatedAt, set by the seed or by a PATCH) and the avatar module's photo, so every route
// that changes the profile answers the same record.
const MAX_DISPLAY_NAME = 80;
const MAX_ABOUT = 300;

function profileOf(user, avatarUrl) {
  // A profile never changed is stamped once, so repeated reads answer the same record.
  user.profileUpdatedAt ??= new Date().toISOString();
  return {
    id: user.id,
    displayName: user.displayName ?? user.name ?? user.username,
    username: user.username ?? null,
    about: user.about ?? '',
    avatarUrl: avatarUrl ?? null,
    updatedAt: user.profileUpdatedAt,
  };
}

// Lengths in UTF-16 units, as the client counts them.
function textField(body, key, max, { required }) {
  const value = body?.[key];
  if (typeof value !== 'string') throw badRequest(`"${key}" must be a text.`);
  const trimmed = value.trim();
  if (required && trimmed.length === 0) throw badRequest(`"${key}" must not be empty.`);
  if (trimmed.length > max) throw badRequest(`"${key}" is longer than ${max}.`);
  return trimmed;
}

function register(router, { store, realtime }) {
  const avatars = require('./avatars');
  const { announceAboutChange } = require('./profile_about');

  router.get('/api/v1/profile/me', ({ requireUser }) => {
    const user = requireUser();
    return profileOf(user, avatars.avatarUrlOf(store, user));
  });

  router.patch('/api/v1/profile/me', ({ requireUser, body }) => {
    const user = requireUser();
    if (!body || typeof body !== 'object' || Array.isArray(body)) throw badRequest('Send a JSON object.');
    const displayName = textField(body, 'displayName', MAX_DISPLAY_NAME, { required: true });
    const about = textField(body, 'about', MAX_ABOUT, { required: false });
    const aboutChanged = (user.about ?? '') !== about;
    user.displayName = displayName;
    user.about = about;
    user.profileUpdatedAt = new Date().toISOString();
    if (aboutChanged) announceAboutChange({ store, realtime }, user);
    return profileOf(user, avatars.avatarUrlOf(store, user));
  });
}

module.exports = { register, profileOf };
