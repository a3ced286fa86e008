'use strict';

const { reply } = require('../http/respond');
const { ChatData, OBJECT_ID, newObjectId, nowIso, fail, validation, readLimit } = require('./conversation_data');
const { takeGroupFailure, repeatsCursor } = require('./groups_dev');

const MAX_NAME = 100;
const MAX_DESCRIPTION = 500;
const MAX_MEMBERS = 256;
const ROLE_ORDER = { owner: 0, admin: 1, member: 2 };

// Groups are conversations of type "group" in chat_conversations with three extra fields:
//   title (the group name), roles {userId: "owner"|"admin"|"member"}, joinedAt {userId: instant}.
// Seeded groups may leave roles and joinedAt out: the creator is then the owner and everyone
// else a member who joined when the group was created.
//
// Rights: any member reads; owner and admins rename, describe and add people; admins remove
// plain members, the owner removes anyone; only the owner changes roles, hands the group over
// or deletes it (and only once alone in it); every member but the owner may leave.
function register(router, { store, realtime }) {
  const data = new ChatData(store, realtime);

  // Every group route starts here: the signed-in user, once a failure a test armed for the group
  // (see groups_dev.js) has had its turn.
  const caller = (requireUser, groupId) => {
    const user = requireUser();
    takeGroupFailure(store, groupId);
    return user;
  };

  const roleOf = (group, userId) => {
    if (!(group.memberIds ?? []).includes(userId)) return null;
    const role = (group.roles ?? {})[userId];
    if (role === 'owner' || role === 'admin' || role === 'member') return role;
    return userId === group.createdByUserId ? 'owner' : 'member';
  };

  const joinedAtOf = (group, userId) => (group.joinedAt ?? {})[userId] ?? group.createdAt ?? nowIso();

  const detailsJson = (group, userId) => ({
    type: 'group',
    id: group.id,
    name: group.title ?? 'Grupo',
    description: group.description ?? null,
    avatarUrl: group.avatarUrl ?? null,
    createdByUserId: group.createdByUserId ?? (group.memberIds ?? [])[0] ?? userId,
    memberCount: (group.memberIds ?? []).length,
    currentUserRole: roleOf(group, userId) ?? 'member',
    createdAt: group.createdAt ?? group.updatedAt ?? nowIso(),
    updatedAt: group.updatedAt ?? group.createdAt ?? nowIso(),
  });

  const memberJson = (group, userId) => {
    const contact = data.contact(userId);
    return {
      userId,
      displayName: contact.name,
      avatarUrl: contact.avatarUrl ?? null,
      role: roleOf(group, userId),
      joinedAt: joinedAtOf(group, userId),
    };
  };

  // The group the user belongs to: 404 when no group has that id (a direct conversation is not
  // a group), 403 when the user is not in it.
  const groupFor = (user, conversationId) => {
    const group = data.conversations().get(conversationId);
    if (!group || group.type !== 'group') throw fail(404, 'GROUP_NOT_FOUND', 'Group not found.');
    const role = roleOf(group, user.id);
    if (!role) throw fail(403, 'GROUP_FORBIDDEN', 'You are not a member of this group.');
    return { group, role };
  };

  const requireAdmin = (role) => {
    if (role !== 'owner' && role !== 'admin') throw fail(403, 'GROUP_ADMIN_REQUIRED', 'Only admins may do this.');
  };
  const requireOwner = (role) => {
    if (role !== 'owner') throw fail(403, 'GROUP_OWNER_REQUIRED', 'Only the owner may do this.');
  };

  const memberOf = (group, userId) => {
    if (!roleOf(group, userId)) throw fail(404, 'GROUP_MEMBER_NOT_FOUND', 'No such member in this group.');
    return userId;
  };

  // Every role is written down once the group changes, so later reads never fall back to guesses.
  const settle = (group) => {
    const roles = {};
    const joinedAt = {};
    for (const id of group.memberIds ?? []) {
      roles[id] = roleOf(group, id);
      joinedAt[id] = joinedAtOf(group, id);
    }
    group.roles = roles;
    group.joinedAt = joinedAt;
  };

  const changed = (group) => {
    group.updatedAt = nowIso();
  };

  // One event per recipient: the snapshot carries the recipient's own role.
  const announce = (group, recipients, event, actor, buildData) => {
    for (const userId of recipients) {
      data.emit(userId, event, {
        eventId: newObjectId(),
        conversationId: group.id,
        actorUserId: actor.id,
        occurredAt: nowIso(),
        data: buildData(userId),
      });
    }
  };

  const readName = (value) => {
    if (typeof value !== 'string' || value.trim().length === 0) throw validation('"name" must be a non-empty string.');
    const name = value.trim();
    if (name.length > MAX_NAME) throw validation(`A group name holds at most ${MAX_NAME} characters.`);
    return name;
  };

  const readDescription = (value) => {
    if (value === null) return null;
    if (typeof value !== 'string') throw validation('"description" must be a string or null.');
    const description = value.trim();
    if (description.length > MAX_DESCRIPTION) {
      throw validation(`A group description holds at most ${MAX_DESCRIPTION} characters.`);
    }
    return description.length === 0 ? null : description;
  };

  const readUserIds = (value, key) => {
    if (!Array.isArray(value) || value.some((id) => typeof id !== 'string' || !OBJECT_ID.test(id))) {
      throw validation(`"${key}" must be an array of user ids.`);
    }
    const ids = [...new Set(value)];
    const unknown = ids.find((id) => !store.getUser(id));
    if (unknown) throw validation(`Unknown user ${unknown}.`, { userId: unknown });
    return ids;
  };

  router.post('/api/v1/conversations/groups', ({ requireUser, body }) => {
    const user = caller(requireUser, null);
    if (typeof body !== 'object' || body === null || Array.isArray(body)) throw validation('The body must be an object.');
    const name = readName(body.name);
    const description = body.description === undefined ? null : readDescription(body.description);
    const others = readUserIds(body.memberUserIds ?? [], 'memberUserIds').filter((id) => id !== user.id);
    if (others.length + 1 > MAX_MEMBERS) throw validation(`A group holds at most ${MAX_MEMBERS} members.`);
    const at = nowIso();
    const memberIds = [user.id, ...others];
    const group = {
      id: newObjectId(),
      type: 'group',
      title: name,
      description,
      createdByUserId: user.id,
      memberIds,
      roles: Object.fromEntries(memberIds.map((id) => [id, id === user.id ? 'owner' : 'member'])),
      joinedAt: Object.fromEntries(memberIds.map((id) => [id, at])),
      createdAt: at,
      updatedAt: at,
    };
    data.conversations().set(group.id, group);
    announce(group, memberIds, 'group:created', user, (to) => ({ group: detailsJson(group, to) }));
    return reply(201, detailsJson(group, user.id));
  });

  router.get('/api/v1/conversations/:conversationId/group', ({ requireUser, params }) => {
    const user = caller(requireUser, params.conversationId);
    const { group } = groupFor(user, params.conversationId);
    return detailsJson(group, user.id);
  });

  // Owner first, then admins, then members, each by joining time; the cursor is the user id of
  // the last member handed out.
  router.get('/api/v1/conversations/:conversationId/group/members', ({ requireUser, params, query }) => {
    const user = caller(requireUser, params.conversationId);
    const { group } = groupFor(user, params.conversationId);
    const limit = readLimit(query);
    const all = (group.memberIds ?? []).map((id) => memberJson(group, id)).sort((a, b) => (
      ROLE_ORDER[a.role] - ROLE_ORDER[b.role]
      || Date.parse(a.joinedAt) - Date.parse(b.joinedAt)
      || a.userId.localeCompare(b.userId)));
    let start = 0;
    const after = query.get('after');
    if (after !== null) {
      const index = all.findIndex((m) => m.userId === after);
      if (index < 0) throw validation('"after" is not a member of this group.');
      start = index + 1;
    }
    const members = all.slice(start, start + limit);
    if (after !== null && repeatsCursor(store, group.id, after)) return { members, nextCursor: after, hasMore: true };
    const hasMore = start + limit < all.length;
    return { members, nextCursor: hasMore ? members[members.length - 1].userId : null, hasMore };
  });

  router.patch('/api/v1/conversations/:conversationId/group', ({ requireUser, params, body }) => {
    const user = caller(requireUser, params.conversationId);
    const { group, role } = groupFor(user, params.conversationId);
    requireAdmin(role);
    if (typeof body !== 'object' || body === null || Array.isArray(body)) throw validation('The body must be an object.');
    const name = readName(body.name);
    const description = body.description === undefined ? undefined : readDescription(body.description);
    group.title = name;
    if (description !== undefined) group.description = description;
    settle(group);
    changed(group);
    announce(group, group.memberIds, 'group:updated', user, (to) => ({ group: detailsJson(group, to) }));
    return detailsJson(group, user.id);
  });

  router.post('/api/v1/conversations/:conversationId/group/members', ({ requireUser, params, body }) => {
    const user = caller(requireUser, params.conversationId);
    const { group, role } = groupFor(user, params.conversationId);
    requireAdmin(role);
    const ids = readUserIds(body?.userIds, 'userIds');
    if (ids.length === 0) throw validation('"userIds" must name at least one user.');
    const added = ids.filter((id) => !roleOf(group, id));
    if ((group.memberIds ?? []).length + added.length > MAX_MEMBERS) {
      throw validation(`A group holds at most ${MAX_MEMBERS} members.`);
    }
    settle(group);
    const at = nowIso();
    for (const id of added) {
      group.memberIds.push(id);
      group.roles[id] = 'member';
      group.joinedAt[id] = at;
      data.stateOf(group.id, id).removed = false;
    }
    const members = added.map((id) => memberJson(group, id));
    if (added.length > 0) {
      changed(group);
      announce(group, group.memberIds, 'group:members_added', user, (to) => ({ group: detailsJson(group, to), members }));
    }
    return { members };
  });

  router.delete('/api/v1/conversations/:conversationId/group/members/:userId', ({ requireUser, params }) => {
    const user = caller(requireUser, params.conversationId);
    const { group, role } = groupFor(user, params.conversationId);
    const target = memberOf(group, params.userId);
    const targetRole = roleOf(group, target);
    const voluntary = target === user.id;
    if (voluntary) {
      if (role === 'owner') {
        throw fail(409, 'GROUP_OWNER_CANNOT_LEAVE', 'Hand the group over to another member before leaving.');
      }
    } else if (role === 'admin') {
      if (targetRole !== 'member') throw fail(403, 'GROUP_OWNER_REQUIRED', 'Only the owner may remove admins.');
    } else if (role !== 'owner') {
      throw fail(403, 'GROUP_ADMIN_REQUIRED', 'Only admins may remove members.');
    }
    settle(group);
    group.memberIds = group.memberIds.filter((id) => id !== target);
    delete group.roles[target];
    delete group.joinedAt[target];
    changed(group);
    const memberCount = group.memberIds.length;
    announce(group, [target], 'group:member_removed', user, () => ({
      removed: true, voluntary, memberCount, removedUserId: target,
    }));
    announce(group, group.memberIds, 'group:member_removed', user, (to) => ({
      removed: false, voluntary, memberCount, removedUserId: target, group: detailsJson(group, to),
    }));
    return undefined;
  });

  router.patch('/api/v1/conversations/:conversationId/group/members/:userId/role', ({ requireUser, params, body }) => {
    const user = caller(requireUser, params.conversationId);
    const { group, role } = groupFor(user, params.conversationId);
    requireOwner(role);
    const target = memberOf(group, params.userId);
    const newRole = body?.role;
    if (newRole !== 'admin' && newRole !== 'member') throw validation('"role" must be "admin" or "member".');
    const previousRole = roleOf(group, target);
    if (previousRole === 'owner') {
      throw fail(409, 'GROUP_OWNER_ROLE_LOCKED', 'The owner\'s role changes only by handing the group over.');
    }
    settle(group);
    if (previousRole !== newRole) {
      group.roles[target] = newRole;
      changed(group);
      const member = memberJson(group, target);
      announce(group, group.memberIds, 'group:member_role_updated', user, (to) => ({
        group: detailsJson(group, to), member, previousRole,
      }));
    }
    return memberJson(group, target);
  });

  router.post('/api/v1/conversations/:conversationId/group/transfer-ownership', ({ requireUser, params, body }) => {
    const user = caller(requireUser, params.conversationId);
    const { group, role } = groupFor(user, params.conversationId);
    requireOwner(role);
    const newOwner = body?.newOwnerUserId;
    if (typeof newOwner !== 'string' || newOwner.length === 0) {
      throw validation('"newOwnerUserId" must be a member\'s user id.');
    }
    if (newOwner === user.id) throw validation('You already own this group.');
    memberOf(group, newOwner);
    settle(group);
    group.roles[user.id] = 'admin';
    group.roles[newOwner] = 'owner';
    changed(group);
    announce(group, group.memberIds, 'group:ownership_transferred', user, (to) => ({
      group: detailsJson(group, to),
      previousOwnerUserId: user.id,
      newOwnerUserId: newOwner,
      previousOwnerRole: 'admin',
      newOwnerRole: 'owner',
    }));
    return detailsJson(group, user.id);
  });

  // Only a group whose one member is its owner can be deleted; the others must leave (or be
  // removed) first, so nobody loses a group without being told.
  router.delete('/api/v1/conversations/:conversationId/group', ({ requireUser, params }) => {
    const user = caller(requireUser, params.conversationId);
    if (!OBJECT_ID.test(params.conversationId)) throw fail(400, 'INVALID_GROUP_ID', 'The group id is not valid.');
    const group = data.conversations().get(params.conversationId);
    if (!group || group.type !== 'group' || !roleOf(group, user.id)) {
      throw fail(404, 'GROUP_NOT_FOUND', 'Group not found.');
    }
    requireOwner(roleOf(group, user.id));
    if (group.memberIds.length > 1) {
      throw fail(409, 'GROUP_DELETE_REQUIRES_SOLE_MEMBER', 'Other members are still in this group.');
    }
    data.conversations().delete(group.id);
    for (const message of [...data.messages().values()]) {
      if (message.conversationId === group.id) data.messages().delete(message.id);
    }
    data.userStates().delete(`${group.id}:${user.id}`);
    const deletedAt = nowIso();
    announce(group, [user.id], 'group:deleted', user, () => ({ deletedAt }));
    return undefined;
  });
}

module.exports = { register };
