'use strict';

const { seededMember } = require('./routes/groups_dev');

// The demo's big group: the demo account owns it, its people and the made-up "Membro k" users
// (the same ones the __dev group seeds use) fill it up to 100, so the member list has four pages
// of 30 to scroll through. Joining times are a second apart in seeding order, which is then the
// order of the member pages after the owner.
const LARGE_GROUP_SIZE = 100;
const LARGE_GROUP_TITLE = 'Vizinhos do bairro';

function seedLargeGroup(store, { id, ownerId, people, now = Date.now() }) {
  const conversations = store.collection('chat_conversations');
  if (conversations.has(id)) return conversations.get(id);
  const memberIds = [ownerId, ...people.filter((person) => person !== ownerId)].slice(0, LARGE_GROUP_SIZE);
  for (let k = 1; memberIds.length < LARGE_GROUP_SIZE; k += 1) {
    const member = seededMember(k);
    const user = store.findUserByUsername(member.username) ?? store.getUser(member.id) ?? store.addUser(member);
    if (!memberIds.includes(user.id)) memberIds.push(user.id);
  }
  const start = now - (memberIds.length + 60) * 1000;
  const joinedAt = Object.fromEntries(memberIds.map((member, i) => [member, new Date(start + i * 1000).toISOString()]));
  const createdAt = new Date(start).toISOString();
  const lastAt = new Date(now - 50 * 60 * 1000).toISOString();
  const group = {
    id,
    type: 'group',
    title: LARGE_GROUP_TITLE,
    description: 'Recados, achados e perdidos da vizinhança.',
    createdByUserId: ownerId,
    memberIds,
    roles: Object.fromEntries(memberIds.map((member) => [member, member === ownerId ? 'owner' : 'member'])),
    joinedAt,
    createdAt,
    updatedAt: lastAt,
  };
  conversations.set(id, group);
  const message = {
    id: store.newId(),
    conversationId: id,
    senderId: memberIds[1] ?? ownerId,
    content: 'Alguém viu um gato cinza na rua de cima?',
    createdAt: lastAt,
    deliveredTo: [ownerId],
    readBy: [ownerId],
    reactions: [],
    attachments: [],
  };
  store.collection('chat_messages').set(message.id, message);
  return group;
}

module.exports = { seedLargeGroup, LARGE_GROUP_SIZE, LARGE_GROUP_TITLE };
