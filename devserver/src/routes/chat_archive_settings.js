'use strict';

const { HttpError } = require('../http/errors');
const { ChatData, fail } = require('./conversation_data');

// Each user's list preferences for groups and archiving, in `chat_archive_settings` (key user id):
//   {id, keepArchived, archivedGroups: [group id], pinnedGroups: [group id]}
// Direct conversations keep their archive and pin state in chat_user_states instead. A group may be
// archived and pinned at once; the list decides how to show that. Unless the user keeps archived
// conversations archived, a message from someone else brings an archived group back.
const SETTINGS = 'chat_archive_settings';

const badBody = (message) => new HttpError(400, 'VALIDATION_ERROR', message);

function archiveSettingsOf(store, userId) {
  const all = store.collection(SETTINGS);
  let settings = all.get(userId);
  if (!settings) {
    settings = { id: userId, keepArchived: false, archivedGroups: [], pinnedGroups: [] };
    all.set(userId, settings);
  }
  settings.keepArchived = settings.keepArchived === true;
  if (!Array.isArray(settings.archivedGroups)) settings.archivedGroups = [];
  if (!Array.isArray(settings.pinnedGroups)) settings.pinnedGroups = [];
  return settings;
}

// Adds or removes one id of a list, keeping the order in which ids were added.
function setMember(list, id, present) {
  const at = list.indexOf(id);
  if (present && at < 0) list.push(id);
  if (!present && at >= 0) list.splice(at, 1);
}

// The body must be exactly {<key>: bool}.
function readFlag(body, key) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw badBody('The body must be an object.');
  const unknown = Object.keys(body).filter((name) => name !== key);
  if (unknown.length > 0) throw badBody(`Unrecognized key(s) in object: ${unknown.map((k) => `'${k}'`).join(', ')}`);
  if (typeof body[key] !== 'boolean') throw badBody(`"${key}" must be true or false.`);
  return body[key];
}

function register(router, { store, realtime, chatHub }) {
  const data = new ChatData(store, realtime);

  const isMember = (group, userId) => (group?.memberIds ?? []).includes(userId);

  // Groups the user left or that are gone drop out of what the user reads.
  const settingsJson = (userId) => {
    const settings = archiveSettingsOf(store, userId);
    const stillIn = (id) => {
      const group = data.conversations().get(id);
      return group?.type === 'group' && isMember(group, userId);
    };
    return {
      keepArchived: settings.keepArchived,
      archivedGroups: settings.archivedGroups.filter(stillIn),
      pinnedGroups: settings.pinnedGroups.filter(stillIn),
    };
  };

  // Only a member changes a group's settings: 404 when no group has the id, 403 for anyone else.
  const memberGroup = (user, groupId) => {
    const group = data.conversations().get(groupId);
    if (!group || group.type !== 'group') throw fail(404, 'GROUP_NOT_FOUND', 'Group not found.');
    if (!isMember(group, user.id)) throw fail(403, 'GROUP_FORBIDDEN', 'You are not a member of this group.');
    return group;
  };

  router.get('/api/v1/chat-archive-settings', ({ requireUser }) => settingsJson(requireUser().id));

  router.put('/api/v1/chat-archive-settings', ({ requireUser, body }) => {
    const user = requireUser();
    archiveSettingsOf(store, user.id).keepArchived = readFlag(body, 'keepArchived');
    return settingsJson(user.id);
  });

  router.put('/api/v1/chat-archive-settings/group/:groupId', ({ requireUser, params, body }) => {
    const user = requireUser();
    const group = memberGroup(user, params.groupId);
    setMember(archiveSettingsOf(store, user.id).archivedGroups, group.id, readFlag(body, 'archived'));
    return settingsJson(user.id);
  });

  router.put('/api/v1/chat-archive-settings/group/:groupId/pin', ({ requireUser, params, body }) => {
    const user = requireUser();
    const group = memberGroup(user, params.groupId);
    setMember(archiveSettingsOf(store, user.id).pinnedGroups, group.id, readFlag(body, 'pinned'));
    return settingsJson(user.id);
  });

  chatHub?.onMessage(({ message, conversation }) => {
    if (conversation.type !== 'group') return;
    for (const memberId of conversation.memberIds ?? []) {
      if (memberId === message.senderId) continue;
      const settings = store.collection(SETTINGS).get(memberId);
      if (!settings || settings.keepArchived === true || !Array.isArray(settings.archivedGroups)) continue;
      setMember(settings.archivedGroups, conversation.id, false);
    }
  });
}

module.exports = { register, archiveSettingsOf };
