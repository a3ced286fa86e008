'use strict';

const crypto = require('node:crypto');
const zlib = require('node:zlib');
const { saveContact } = require('./routes/contacts');
const { archiveSettingsOf } = require('./routes/chat_archive_settings');
const { seedAttachedFile } = require('./routes/attachments');
const media = require('./routes/media');
const { seedLargeGroup } = require('./demo_large_group');
const { seedAbouts } = require('./routes/profile_about');

// The people of a demo run (`--seed-demo`): the demo account, a second user to talk to and two
// more people, each signing in with the e-mail code the server logs. The demo account and the
// second user already have a few contacts, so the contact screens have something to show.
const PEOPLE = [
  { id: 'de0000000000000000000001', name: 'Conta Demo', email: 'demo@trivalo.test', phone: '+5511900000001', phoneVerified: true, userNumber: 1001 },
  { id: 'de0000000000000000000002', name: 'Rui Teste', email: 'rui@trivalo.test', phone: '+5511900000002', phoneVerified: true, userNumber: 1002 },
  { id: 'de0000000000000000000003', name: 'Bia Lima', email: 'bia@trivalo.test', phone: '+5521900000003', phoneVerified: true, userNumber: 1003 },
  { id: 'de0000000000000000000004', name: 'Caio Souza', email: 'caio@trivalo.test', phone: '+351912000004', userNumber: 1004 },
];
const [DEMO, SECOND, BIA, CAIO] = PEOPLE.map((person) => person.id);

const details = (fields) => ({ givenName: null, familyName: null, alias: null, birthday: null, privatePhone: null, ...fields });

const addPerson = (store, { name, email, ...fields }) => store.addUser({ ...fields, username: email, email, name, displayName: name });

function seedDemo(store) {
  for (const person of PEOPLE) addPerson(store, person);
  seedAbouts(store);
  saveContact(store, DEMO, SECOND);
  saveContact(store, DEMO, BIA, details({ alias: 'Bia', birthday: '1994-05-17' }));
  saveContact(store, DEMO, CAIO, details({ givenName: 'Caio', familyName: 'do Futsal' }));
  saveContact(store, SECOND, DEMO);
  saveContact(store, SECOND, BIA);
  return PEOPLE.map(({ id, name, email }) => ({ id, name, email }));
}

// The home of a demo run (`--demo`, POST /__dev/demo): more people, and about thirty conversations
// of the demo account in every state its list can show. Times are minutes before the seeding.
const HOME_NAMES = [
  'Ana Souza', 'Bruno Alves', 'Carla Dias', 'Diego Rocha', 'Elisa Prado', 'Fábio Nunes', 'Gabi Moraes',
  'Heitor Lins', 'Íris Campos', 'João Pedro', 'Lara Mendes', 'Marcos Vieira', 'Nina Castro', 'Otávio Reis',
  'Paula Freitas', 'Quésia Rangel',
];
const HOME_PEOPLE = HOME_NAMES.map((name, index) => ({
  id: `de${String(index + 5).padStart(22, '0')}`,
  name,
  email: `${name.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(' ', '.')}@trivalo.test`,
  userNumber: 1005 + index,
}));
const P = HOME_PEOPLE.map((person) => person.id);
// The people the demo account has saved besides Rui, Bia and Caio; the rest are found by searching.
const SAVED_HOME_PEOPLE = P.slice(0, 10);

const conversationId = (n) => `dc${String(n).padStart(22, '0')}`;
const MINUTE = 60 * 1000;
const DAY = 24 * 60;

// Each row: the other member (direct) or the group, how long ago its last message was, its list
// state for the demo account and the text of its last message.
const HOME_DIRECT = [
  { with: SECOND, ago: 3, pinned: true, unread: 2, showcase: true, last: 'Me avisa quando chegar!' },
  { with: BIA, ago: 25, pinned: true, muted: 'forever', last: 'Combinado, até amanhã.' },
  { with: CAIO, ago: 60, unread: 5, last: 'Alguém leva a bola?' },
  { with: DEMO, ago: 120, last: 'Lembrete: comprar pão e café' },
  { with: P[0], ago: 240, muted: 'week', unread: 3, last: 'Chego aí em dez minutos.' },
  { with: P[1], ago: DAY, mineLast: true, last: 'Obrigado pela ajuda ontem!' },
  { with: P[2], ago: 2 * DAY, archived: true, unread: 1, last: 'Você viu a foto que mandei?' },
  { with: P[3], ago: 10 * DAY, archived: true, muted: 'forever', last: 'Depois a gente conversa.' },
  { with: P[4], ago: 3 * DAY, unread: 12, last: 'Respondi no e-mail também.' },
  { with: P[5], ago: 45 * DAY, mineLast: true, last: 'Feliz aniversário! 🎉' },
  { with: P[6], ago: 400 * DAY, last: 'Feliz ano novo!' },
  { with: P[7], ago: 360, unread: 120, last: 'Mais uma coisa…' },
  { with: P[8], ago: 30, empty: true },
  { with: P[9], ago: 300, deletedLast: true, last: 'Mensagem apagada' },
  { with: P[10], ago: 480, poll: { question: 'Pizza ou sushi?', options: ['Pizza', 'Sushi'] } },
  { with: P[11], ago: 2 * DAY + 90, card: BIA },
  { with: P[12], ago: 7 * DAY, pinned: true, unread: 1, last: 'Ainda de pé o café?' },
  { with: P[13], ago: 20 * DAY, mineLast: true, blockedByDemo: true, last: 'Beleza, fechado.' },
  { with: P[14], ago: 15, muted: 'forever', unread: 7, last: 'Gente, olha isso' },
  { with: P[15], ago: 90 * DAY, blocksDemo: true, last: 'Até a próxima!' },
];
const HOME_GROUPS = [
  { title: 'Família', owner: DEMO, members: [SECOND, BIA], ago: 10, unread: 4, typing: true, last: 'Quem vem no domingo?' },
  { title: 'Trabalho – Projeto Aurora', owner: P[0], admins: [DEMO], members: [CAIO, P[1], P[2]], ago: 40, unread: 1, pinned: true, last: 'Reunião às 15h' },
  { title: 'Futsal de quinta', owner: CAIO, members: [P[3], P[4], P[5]], ago: 3 * DAY, unread: 2, archived: true, last: 'Quadra reservada ✅' },
  { title: 'Condomínio Bloco B', owner: P[6], members: [P[7], P[8], P[9]], ago: 12 * DAY, archived: true, pinned: true, last: 'Água volta às 18h.' },
  { title: 'Viagem Floripa', owner: DEMO, members: [BIA, P[10], P[11]], ago: DAY + 30, mineLast: true, last: 'Passagens compradas!' },
  { title: 'Clube do livro', owner: P[12], members: [P[13], P[14]], ago: 60 * DAY, last: 'Próximo livro: Dom Casmurro' },
  { title: 'Amigos da faculdade', owner: SECOND, members: [BIA, CAIO, P[15]], ago: 130, unread: 23, last: 'kkkkkk' },
  { title: 'Avisos da escola', owner: P[1], members: [P[2], P[4], P[6], P[8], P[10]], ago: 5 * DAY, last: 'Reunião de pais na sexta.' },
  { title: 'Churrasco sábado', owner: P[3], members: [SECOND, P[5]], ago: 70, archived: true, last: 'Eu levo o carvão' },
  { title: 'Equipe de design', owner: P[9], members: [P[11], P[13]], ago: 180, unread: 6, pinned: true, last: 'Subi a nova versão do ícone' },
];
const CHATTER = [
  'Oi, tudo bem?', 'Tudo ótimo, e você?', 'Viu a mensagem de ontem?', 'Vi sim!', 'Pode ser amanhã?',
  'Claro', 'Combinado então', 'Haha', 'Depois te ligo', 'Beleza 👍',
];

// The group of the demo home whose members hear the second user typing all the time.
const TYPING_CONVERSATION = conversationId(HOME_DIRECT.length + 1 + HOME_GROUPS.findIndex((group) => group.typing));
// The group of 100 members, after the home's other conversations.
const LARGE_GROUP = conversationId(HOME_DIRECT.length + HOME_GROUPS.length + 1);

function seedHome(store, { now = Date.now() } = {}) {
  if (!store.getUser(DEMO)) seedDemo(store);
  const conversations = store.collection('chat_conversations');
  const summary = {
    account: publicPerson(store, DEMO),
    secondUser: publicPerson(store, SECOND),
    conversations: HOME_DIRECT.length + HOME_GROUPS.length + 1,
    typingConversationId: TYPING_CONVERSATION,
    largeGroupId: LARGE_GROUP,
  };
  if (conversations.has(conversationId(1))) return { ...summary, created: false };

  for (const person of HOME_PEOPLE) if (!store.getUser(person.id)) addPerson(store, person);
  seedAbouts(store);
  for (const id of SAVED_HOME_PEOPLE) saveContact(store, DEMO, id);

  let n = 0;
  for (const row of HOME_DIRECT) {
    n += 1;
    const memberIds = row.with === DEMO ? [DEMO] : [DEMO, row.with];
    const conversation = writeConversation(store, { id: conversationId(n), type: 'direct', memberIds }, row, now);
    const state = stateOf(store, conversation.id, DEMO);
    state.pinned = row.pinned === true;
    state.archived = row.archived === true;
    if (row.muted) {
      state.muted = true;
      state.muteExpiresAt = row.muted === 'week' ? new Date(now + 7 * DAY * MINUTE).toISOString() : null;
    }
    state.unreadCount = row.unread ?? 0;
    if (row.blockedByDemo) block(store, DEMO, row.with, now);
    if (row.blocksDemo) block(store, row.with, DEMO, now);
  }
  const settings = archiveSettingsOf(store, DEMO);
  for (const row of HOME_GROUPS) {
    n += 1;
    const memberIds = [row.owner, ...(row.admins ?? []), ...row.members];
    if (!memberIds.includes(DEMO)) memberIds.push(DEMO);
    const roles = Object.fromEntries(memberIds.map((id) => [id, 'member']));
    for (const id of row.admins ?? []) roles[id] = 'admin';
    roles[row.owner] = 'owner';
    const conversation = writeConversation(store, {
      id: conversationId(n), type: 'group', memberIds, title: row.title, description: null, roles, createdByUserId: row.owner,
    }, row, now);
    stateOf(store, conversation.id, DEMO).unreadCount = row.unread ?? 0;
    if (row.archived) settings.archivedGroups.push(conversation.id);
    if (row.pinned) settings.pinnedGroups.push(conversation.id);
  }
  seedLargeGroup(store, { id: LARGE_GROUP, ownerId: DEMO, people: [SECOND, BIA, CAIO, ...P], now });
  seedVideos(store);
  const showcase = HOME_DIRECT.findIndex((row) => row.showcase) + 1;
  writeShowcase(store, conversationId(showcase), { forwardFrom: conversationId(2), now: now - HOME_DIRECT[showcase - 1].ago * MINUTE });
  return { ...summary, created: true };
}

// Videos for the player's demo page: a status of Rui's (the demo account is his contact), a post of
// a channel open to everyone and a post of a community of the demo account, Rui and Bia; the two
// posts come in 360 and 720 lines besides the original. GET /__dev/demo/media lists them.
const DEMO_CHANNEL = 'de000000-0000-4000-8000-00000000c001';
const DEMO_COMMUNITY = 'de000000-0000-4000-8000-00000000f001';
const DEMO_VIDEOS = {
  status: 'de000000-0000-4000-8000-00000000a001',
  channelPost: 'de000000-0000-4000-8000-00000000c101',
  communityPost: 'de000000-0000-4000-8000-00000000f101',
};

function seedVideos(store) {
  store.collection(media.STATUSES).set(DEMO_VIDEOS.status, { id: DEMO_VIDEOS.status, authorId: SECOND, title: 'Status do Rui' });
  store.collection(media.CHANNELS).set(DEMO_CHANNEL, { id: DEMO_CHANNEL, title: 'Canal Trivalo' });
  store.collection(media.CHANNEL_POSTS).set(DEMO_VIDEOS.channelPost, {
    id: DEMO_VIDEOS.channelPost, channelId: DEMO_CHANNEL, title: 'Post do Canal Trivalo', qualities: [360, 720],
  });
  store.collection(media.COMMUNITIES).set(DEMO_COMMUNITY, { id: DEMO_COMMUNITY, title: 'Comunidade', memberIds: [DEMO, SECOND, BIA] });
  store.collection(media.COMMUNITY_POSTS).set(DEMO_VIDEOS.communityPost, {
    id: DEMO_VIDEOS.communityPost, communityId: DEMO_COMMUNITY, title: 'Post da Comunidade', qualities: [360, 720],
  });
}

// The demo account blocked a person (its chat with them is paused), or a person blocked it (the
// chat with them is unavailable).
function block(store, blockerId, blockedId, now) {
  const key = `${blockerId}:${blockedId}`;
  store.collection('chat_blocks').set(key, { id: key, blockerId, blockedId, createdAt: new Date(now).toISOString() });
}

// A PNG of one colour, `side` pixels square, for the seeded pictures and the sticker.
function solidPng(side, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type, 'ascii'), body]);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(typed));
    return Buffer.concat([head, typed, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + side * 3);
  for (let x = 0; x < side; x += 1) row.set([r, g, b], 1 + x * 3);
  const pixels = Buffer.concat(Array.from({ length: side }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(pixels)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Every kind of row a chat draws, in the conversation of the demo account with the second user,
// before its ordinary last messages (`now` is the first of those): a reply, a forward, reactions,
// an edit, a deletion, a sticker, a poll, a contact card, a shared point, a reply to a status, a
// picture and a document. Records are in the store's own form, as the routes keep them.
function writeShowcase(store, id, { forwardFrom, now }) {
  const messages = store.collection('chat_messages');
  const conversation = store.collection('chat_conversations').get(id);
  const startAt = now - 30 * MINUTE;
  conversation.createdAt = new Date(startAt - MINUTE).toISOString();
  let k = 0;
  const add = (senderId, content, extra = {}) => {
    const at = new Date(startAt + k * 2 * MINUTE).toISOString();
    k += 1;
    const other = senderId === DEMO ? SECOND : DEMO;
    const message = {
      id: store.newId(), conversationId: id, senderId, content, createdAt: at,
      deliveredTo: [other], readBy: [other], reactions: [], attachments: [], ...extra,
    };
    messages.set(message.id, message);
    return message;
  };
  const picture = (ownerId, fileName, colour, side) => seedAttachedFile(store, {
    ownerId, kind: 'image', fileName, mimeType: 'image/png', bytes: solidPng(side, colour), width: side, height: side,
  });

  const question = add(SECOND, 'Bora marcar o churrasco de sábado?', {
    reactions: [{ userId: DEMO, emoji: '❤️' }, { userId: SECOND, emoji: '🔥' }],
  });
  add(DEMO, 'Bora! Levo a carne.', {
    replyTo: { messageId: question.id, senderId: SECOND, senderName: 'Rui Teste', previewText: question.content },
  });
  const forwarded = [...messages.values()].find((m) => m.conversationId === forwardFrom && !m.deletedAt);
  if (forwarded) add(DEMO, forwarded.content, { forwardedFrom: { messageId: forwarded.id } });
  add(SECOND, 'Chego lá pelas 13h.', { editedAt: new Date(startAt + k * 2 * MINUTE + 30000).toISOString() });
  const erased = add(DEMO, 'Esqueci o carvão');
  erased.deletedAt = new Date(startAt + k * 2 * MINUTE - 60000).toISOString();
  const stickerBytes = solidPng(512, [250, 190, 60]);
  const stickerName = `sticker-v1-${crypto.createHash('sha256').update(stickerBytes).digest('hex')}.png`;
  add(SECOND, 'Figurinha', { attachments: [picture(SECOND, stickerName, [250, 190, 60], 512)] });
  add(DEMO, 'Que horas começa?', {
    poll: {
      question: 'Que horas começa?',
      options: [{ id: 'o1', label: '12h' }, { id: 'o2', label: '13h' }, { id: 'o3', label: '14h' }],
      votes: { [SECOND]: 'o2' },
      revision: 1,
    },
  });
  const bia = publicPerson(store, BIA).name;
  add(SECOND, `Contato: ${bia}`, { contactCard: { userId: BIA, name: bia } });
  add(SECOND, 'geo:-23.561414,-46.655881');
  add(SECOND, 'Que vista linda!', {
    statusReply: { statusId: crypto.randomUUID(), authorId: DEMO, kind: 'photo' },
  });
  add(DEMO, 'A praça de lá', { attachments: [picture(DEMO, 'praca.png', [90, 150, 210], 64)] });
  add(SECOND, 'Lista de compras', {
    attachments: [seedAttachedFile(store, {
      ownerId: SECOND, kind: 'document', fileName: 'lista-de-compras.txt', mimeType: 'text/plain',
      bytes: Buffer.from('Carne\nPão de alho\nCarvão\nRefrigerante\n'),
    })],
  });
}

// Lays down a conversation and its messages: the last `unread` from the others, the ones before
// alternating, two minutes apart up to the row's last message. Whatever the demo account received
// before its unread ones it has read, and the others have read what it sent.
function writeConversation(store, conversation, row, now) {
  const last = now - row.ago * MINUTE;
  const others = conversation.memberIds.filter((id) => id !== DEMO);
  const unread = row.unread ?? 0;
  const count = row.empty ? 0 : Math.max(unread + 2, 4);
  const createdAt = new Date(last - (count + 5) * 2 * MINUTE).toISOString();
  const joinedAt = Object.fromEntries(conversation.memberIds.map((id) => [id, createdAt]));
  const record = {
    ...conversation, ...(conversation.type === 'group' ? { joinedAt } : {}), createdAt, updatedAt: new Date(last).toISOString(),
  };
  store.collection('chat_conversations').set(record.id, record);
  const messages = store.collection('chat_messages');
  for (let i = 0; i < count; i += 1) {
    let fromOthers = i % 2 === 0;
    if (i === count - 1) fromOthers = !row.mineLast;
    if (i >= count - unread) fromOthers = true;
    if (others.length === 0) fromOthers = false;
    const senderId = fromOthers ? others[i % others.length] : DEMO;
    const isLast = i === count - 1;
    const message = {
      id: store.newId(),
      conversationId: record.id,
      senderId,
      content: isLast && row.last ? row.last : CHATTER[i % CHATTER.length],
      createdAt: new Date(last - (count - 1 - i) * 2 * MINUTE).toISOString(),
      deliveredTo: senderId === DEMO ? [...others] : (i < count - unread ? [DEMO] : []),
      readBy: senderId === DEMO ? [...others] : (i < count - unread ? [DEMO] : []),
      reactions: [],
      attachments: [],
    };
    if (isLast && row.deletedLast) message.deletedAt = message.createdAt;
    if (isLast && row.poll) {
      message.content = row.poll.question;
      message.poll = {
        question: row.poll.question,
        options: row.poll.options.map((label, at) => ({ id: `o${at + 1}`, label })),
        votes: {},
        revision: 0,
      };
    }
    if (isLast && row.card) {
      const name = publicPerson(store, row.card).name;
      message.content = `Contato: ${name}`;
      message.contactCard = { userId: row.card, name };
    }
    messages.set(message.id, message);
  }
  return record;
}

function stateOf(store, conversation, userId) {
  const key = `${conversation}:${userId}`;
  const states = store.collection('chat_user_states');
  const state = states.get(key) ?? { id: key, conversationId: conversation, userId };
  states.set(key, state);
  return state;
}

function publicPerson(store, id) {
  const user = store.getUser(id);
  return { id, name: user?.displayName ?? user?.name ?? user?.username, email: user?.email ?? null };
}

// A list far longer than anyone keeps (POST /__dev/seed-bulk): `count` conversations of one user,
// every fifth a group and the others direct with people made for them, each with one message, the
// newest now and the rest seven minutes apart, every seventh unread. Records are written straight
// into the store, so thousands take a moment.
function seedBulk(store, userId, { count = 5000, now = Date.now() } = {}) {
  const tag = crypto.randomBytes(3).toString('hex');
  const conversations = store.collection('chat_conversations');
  const messages = store.collection('chat_messages');
  const people = [];
  const person = (n) => {
    const id = store.newId();
    const name = `Pessoa ${tag}-${n}`;
    // Straight into the map: addUser's username check would scan every user for each new one.
    store.users.set(id, { id, username: `bulk-${tag}-${n}@trivalo.test`, email: `bulk-${tag}-${n}@trivalo.test`, name, displayName: name });
    people.push(id);
    return id;
  };
  for (let i = 0; i < count; i += 1) {
    const at = new Date(now - i * 7 * MINUTE).toISOString();
    const group = i % 5 === 4;
    const peer = group ? null : person(i + 1);
    const memberIds = group ? [userId, ...people.slice(-3)] : [userId, peer];
    const conversation = {
      id: store.newId(), type: group ? 'group' : 'direct', memberIds, createdAt: at, updatedAt: at,
      ...(group ? { title: `Grupo ${tag}-${i + 1}`, createdByUserId: userId, roles: { [userId]: 'owner' } } : {}),
    };
    conversations.set(conversation.id, conversation);
    const messageId = store.newId();
    const unread = i % 7 === 3;
    messages.set(messageId, {
      id: messageId, conversationId: conversation.id, senderId: memberIds[memberIds.length - 1],
      content: `Mensagem ${i + 1}`, createdAt: at, deliveredTo: [userId], readBy: unread ? [] : [userId],
      reactions: [], attachments: [],
    });
    if (unread) stateOf(store, conversation.id, userId).unreadCount = 1 + (i % 4);
  }
  return { userId, created: count };
}

// One conversation far longer than anyone scrolls (POST /__dev/seed-bulk with "messages"): the
// user and a person made for it exchange `messages` messages, one a minute up to now, the senders
// taking turns irregularly, every 25th replying to the one before it, every 40th with a reaction and
// every 100th edited. Written straight into the store, as seedBulk does.
function seedLongConversation(store, userId, { messages: count = 10000, now = Date.now() } = {}) {
  const tag = crypto.randomBytes(3).toString('hex');
  const peer = store.newId();
  const name = `Pessoa ${tag}`;
  store.users.set(peer, { id: peer, username: `long-${tag}@trivalo.test`, email: `long-${tag}@trivalo.test`, name, displayName: name });
  const first = now - (count - 1) * MINUTE;
  const conversation = {
    id: store.newId(), type: 'direct', memberIds: [userId, peer],
    createdAt: new Date(first - MINUTE).toISOString(), updatedAt: new Date(now).toISOString(),
  };
  store.collection('chat_conversations').set(conversation.id, conversation);
  const messages = store.collection('chat_messages');
  let previous = null;
  for (let i = 0; i < count; i += 1) {
    const senderId = Math.floor(i / (1 + (i % 3))) % 2 === 0 ? peer : userId;
    const other = senderId === userId ? peer : userId;
    const createdAt = new Date(first + i * MINUTE).toISOString();
    const message = {
      id: store.newId(), conversationId: conversation.id, senderId, content: `Mensagem ${i + 1}`, createdAt,
      deliveredTo: [other], readBy: [other], reactions: [], attachments: [],
    };
    if (previous && i % 25 === 24) {
      message.replyTo = {
        messageId: previous.id, senderId: previous.senderId,
        senderName: previous.senderId === peer ? name : publicPerson(store, userId).name ?? 'Você',
        previewText: previous.content,
      };
    }
    if (i % 40 === 39) message.reactions = [{ userId: other, emoji: '👍' }];
    if (i % 100 === 99) {
      message.content = `Mensagem ${i + 1} (corrigida)`;
      message.editedAt = new Date(first + i * MINUTE + 20000).toISOString();
    }
    messages.set(message.id, message);
    previous = message;
  }
  return { userId, conversationId: conversation.id, created: count };
}

module.exports = {
  seedDemo, seedHome, seedBulk, seedLongConversation, solidPng, DEMO_ACCOUNT: DEMO, SECOND_USER: SECOND, TYPING_CONVERSATION, LARGE_GROUP, PEOPLE, HOME_PEOPLE,
};
