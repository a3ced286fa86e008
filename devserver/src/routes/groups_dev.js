'use strict';

const { badRequest } = require('../http/errors');
const { reply } = require('../http/respond');
const { guarded } = require('./dev_control');
const { ChatData, OBJECT_ID, newObjectId, nowIso, fail } = require('./conversation_data');

// Test control for groups: seeds a group of many members in one call and arms the faults a client
// must survive (a group request refused once, a members page that hands back the cursor it was
// asked for). The armed faults live in a store collection, so /__dev/reset forgets them:
//   group_dev_faults  "failures" → {items: [{groupId|null, status, code}]}
//                     "cursors"  → {items: [{groupId, after}]}
const FAULTS = 'group_dev_faults';
const MAX_MEMBERS = 256;

const faultList = (store, key) => store.collection(FAULTS).get(key)?.items ?? [];

const setFaultList = (store, key, items) => store.collection(FAULTS).set(key, { id: key, items });

// Throws the first armed failure that applies to a request of this group (null: a request that
// names no group, such as creating one), taking it off the queue.
function takeGroupFailure(store, groupId) {
  const items = faultList(store, 'failures');
  const index = items.findIndex((item) => item.groupId === null || item.groupId === groupId);
  if (index < 0) return;
  const [item] = items.splice(index, 1);
  setFaultList(store, 'failures', items);
  throw fail(item.status, item.code, 'Failure requested by a test.');
}

// Whether the members page of this group after `after` must answer that cursor again.
function repeatsCursor(store, groupId, after) {
  return faultList(store, 'cursors').some((item) => item.groupId === groupId && item.after === after);
}

// The k-th member made up for seeded groups: the same for every run, and reused by later seeds.
const seededMember = (k) => ({
  id: `d7${String(k).padStart(22, '0')}`,
  username: `membro-${k}`,
  displayName: `Membro ${k}`,
  userNumber: 7000 + k,
});

function register(router, { store, realtime, devControl }) {
  if (!devControl) return;
  const data = new ChatData(store, realtime);

  const readId = (value, key) => {
    if (typeof value !== 'string' || !OBJECT_ID.test(value)) throw badRequest(`"${key}" must be a user id.`);
    return value;
  };

  // Checks the whole body before anything changes, so a refused call leaves the store as it was.
  const readBody = (body) => {
    if (typeof body !== 'object' || body === null || Array.isArray(body)) throw badRequest('The body must be an object.');
    const known = ['ownerId', 'memberIds', 'memberCount', 'name', 'description', 'failNext', 'repeatCursor'];
    const unknown = Object.keys(body).find((key) => !known.includes(key));
    if (unknown) throw badRequest(`Unknown key "${unknown}".`);
    const seeds = body.ownerId !== undefined;
    if (!seeds && ['memberIds', 'memberCount', 'name', 'description'].some((key) => body[key] !== undefined)) {
      throw badRequest('A group is seeded only with "ownerId".');
    }
    const plan = { seeds };
    if (seeds) {
      plan.ownerId = readId(body.ownerId, 'ownerId');
      if (!store.getUser(plan.ownerId)) throw badRequest(`Unknown user ${plan.ownerId}.`);
      const given = body.memberIds ?? [];
      if (!Array.isArray(given)) throw badRequest('"memberIds" must be an array of user ids.');
      plan.memberIds = [...new Set([plan.ownerId, ...given.map((id) => readId(id, 'memberIds'))])];
      const stranger = plan.memberIds.find((id) => !store.getUser(id));
      if (stranger) throw badRequest(`Unknown user ${stranger}.`);
      const count = body.memberCount ?? plan.memberIds.length;
      if (!Number.isSafeInteger(count) || count < plan.memberIds.length || count > MAX_MEMBERS) {
        throw badRequest(`"memberCount" must be ${plan.memberIds.length} to ${MAX_MEMBERS}.`);
      }
      plan.memberCount = count;
      plan.name = body.name ?? 'Grupo de teste';
      if (typeof plan.name !== 'string' || plan.name.trim().length === 0) throw badRequest('"name" must be a text.');
      plan.description = body.description ?? null;
      if (plan.description !== null && typeof plan.description !== 'string') {
        throw badRequest('"description" must be a text or null.');
      }
    }
    // A fault without a group id applies to the group seeded by the same call; null (or no group
    // seeded) applies to every group request.
    const groupOf = (value, where) => {
      if (value === undefined) return seeds ? undefined : null;
      if (value === null || (typeof value === 'string' && value.length > 0)) return value;
      throw badRequest(`"${where}.groupId" must be a group id or null.`);
    };
    if (body.failNext !== undefined) {
      const { status, code = 'GROUP_REQUEST_FAILED', times = 1, groupId } = body.failNext ?? {};
      if (!Number.isSafeInteger(status) || status < 400 || status > 599) {
        throw badRequest('"failNext.status" must be 400 to 599.');
      }
      if (typeof code !== 'string' || code.length === 0) throw badRequest('"failNext.code" must be a text.');
      if (!Number.isSafeInteger(times) || times < 1 || times > 1000) throw badRequest('"failNext.times" must be 1 to 1000.');
      plan.failNext = { status, code, times, groupId: groupOf(groupId, 'failNext') };
    }
    if (body.repeatCursor !== undefined) {
      const { after, groupId } = body.repeatCursor ?? {};
      if (typeof after !== 'string' || after.length === 0) throw badRequest('"repeatCursor.after" must be a cursor.');
      const group = groupOf(groupId, 'repeatCursor');
      if (group === null) throw badRequest('"repeatCursor.groupId" must name a group.');
      plan.repeatCursor = { after, groupId: group };
    }
    if (!seeds && plan.failNext === undefined && plan.repeatCursor === undefined) {
      throw badRequest('Nothing to do: give "ownerId", "failNext" or "repeatCursor".');
    }
    return plan;
  };

  const seedGroup = (plan) => {
    const memberIds = [...plan.memberIds];
    for (let k = 1; memberIds.length < plan.memberCount; k += 1) {
      const member = seededMember(k);
      const existing = store.findUserByUsername(member.username) ?? store.getUser(member.id);
      const user = existing ?? store.addUser(member);
      if (!memberIds.includes(user.id)) memberIds.push(user.id);
    }
    // One joining time per member, a second apart, so the members' order is the seeding order.
    const start = Date.now() - memberIds.length * 1000;
    const at = nowIso();
    const group = {
      id: newObjectId(),
      type: 'group',
      title: plan.name.trim(),
      description: plan.description,
      createdByUserId: plan.ownerId,
      memberIds,
      roles: Object.fromEntries(memberIds.map((id) => [id, id === plan.ownerId ? 'owner' : 'member'])),
      joinedAt: Object.fromEntries(memberIds.map((id, i) => [id, new Date(start + i * 1000).toISOString()])),
      createdAt: at,
      updatedAt: at,
    };
    data.conversations().set(group.id, group);
    return group;
  };

  // See devserver/README.md for the body.
  router.post('/__dev/groups', guarded(({ body }) => {
    const plan = readBody(body);
    const answer = {};
    let groupId;
    if (plan.seeds) {
      const group = seedGroup(plan);
      groupId = group.id;
      Object.assign(answer, { groupId, memberIds: group.memberIds });
    }
    if (plan.failNext) {
      const { times, ...failure } = plan.failNext;
      if (failure.groupId === undefined) failure.groupId = groupId;
      const items = faultList(store, 'failures');
      for (let i = 0; i < times; i += 1) items.push(failure);
      setFaultList(store, 'failures', items);
    }
    if (plan.repeatCursor) {
      const cursor = { ...plan.repeatCursor };
      if (cursor.groupId === undefined) cursor.groupId = groupId;
      setFaultList(store, 'cursors', [...faultList(store, 'cursors'), cursor]);
    }
    answer.armed = { failures: faultList(store, 'failures').length, repeatedCursors: faultList(store, 'cursors').length };
    return plan.seeds ? reply(201, answer) : answer;
  }));
}

module.exports = { register, takeGroupFailure, repeatsCursor, seededMember };
