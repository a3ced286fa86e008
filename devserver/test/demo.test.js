'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, ManualTimers, nextEvent } = require('../testing/harness');
const { DEMO_ACCOUNT, SECOND_USER } = require('../src/demo');

const BIA = 'de0000000000000000000003';

// A backend with the demo home seeded through its control route and a session of the demo
// account; the server's timers are moved by hand.
async function setUp(t) {
  const timers = new ManualTimers();
  const api = await startServer({ devControl: true, timers });
  t.after(() => api.stop());
  const seeded = await api.request('POST', '/__dev/demo');
  assert.equal(seeded.status, 201);
  const session = api.server.store.createSession(DEMO_ACCOUNT);
  const demo = (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${session.accessToken}` },
  });
  return { api, timers, demo, token: session.accessToken, seeded: seeded.body };
}

const list = async (demo, scope) => (await demo('GET', `/api/v1/conversations?scope=${scope}`)).body.items;

test('the demo home: about thirty conversations in every list state', async (t) => {
  const { api, demo, seeded } = await setUp(t);
  assert.equal(seeded.account.id, DEMO_ACCOUNT);
  assert.equal(seeded.secondUser.id, SECOND_USER);
  const again = await api.request('POST', '/__dev/demo');
  assert.equal(again.status, 200, 'seeding twice changes nothing');

  const active = await list(demo, 'active');
  const archived = await list(demo, 'archived');
  const all = [...active, ...archived];
  assert.equal(all.length, seeded.conversations);
  assert.ok(all.length >= 25 && all.length <= 35, `${all.length} conversations`);

  const direct = all.filter((c) => c.type === 'direct');
  const groups = all.filter((c) => c.type === 'group');
  const some = (items, check, what) => assert.ok(items.some(check), what);
  some(direct, (c) => c.isPinned && c.isMuted, 'a pinned muted chat');
  some(direct, (c) => c.isPinned && !c.isMuted && c.unreadCount > 0, 'a pinned chat with unread messages');
  some(direct, (c) => c.isMuted && c.muteExpiresAt !== null, 'a chat muted for a while');
  some(direct, (c) => c.isArchived && c.unreadCount > 0, 'an archived chat with unread messages');
  some(direct, (c) => c.isArchived && c.isMuted, 'an archived muted chat');
  some(direct, (c) => c.unreadCount > 99, 'a count past 99');
  some(direct, (c) => c.isSelf, 'the personal chat');
  some(direct, (c) => c.lastMessage === undefined, 'a chat without messages');
  some(direct, (c) => c.lastMessage?.deletedAt, 'a deleted last message');
  some(direct, (c) => c.lastMessage?.poll, 'a poll');
  some(direct, (c) => c.lastMessage?.contactCard, 'a contact card');
  some(direct, (c) => c.lastMessage?.senderId === DEMO_ACCOUNT && c.lastMessage.readBy.length > 0, 'an own message read');
  some(groups, (c) => c.unreadCount > 0, 'a group with unread messages');
  some(groups, (c) => c.currentUserRole === 'owner', 'an own group');
  some(groups, (c) => c.currentUserRole === 'admin', 'a group the account runs');
  some(groups, (c) => c.currentUserRole === 'member', 'a group of others');

  // Unread counts are the messages others sent last.
  for (const conversation of all.filter((c) => c.unreadCount > 0)) {
    const page = await demo('GET', `/api/v1/conversations/${conversation.id}/messages?limit=100`);
    const newest = page.body.items.slice(-Math.min(conversation.unreadCount, 100));
    assert.ok(newest.every((m) => m.senderId !== DEMO_ACCOUNT), conversation.title);
  }

  const ages = all.filter((c) => c.lastMessage).map((c) => Date.now() - Date.parse(c.lastMessage.createdAt));
  assert.ok(Math.min(...ages) < 10 * 60 * 1000, 'a message of the last minutes');
  assert.ok(ages.some((age) => age > 24 * 3600 * 1000 && age < 7 * 24 * 3600 * 1000), 'one of this week');
  assert.ok(Math.max(...ages) > 365 * 24 * 3600 * 1000, 'one over a year old');

  const settings = (await demo('GET', '/api/v1/chat-archive-settings')).body;
  const groupIds = new Set(groups.map((c) => c.id));
  const archivedGroups = new Set(settings.archivedGroups);
  assert.ok(settings.archivedGroups.length >= 2 && settings.archivedGroups.every((id) => groupIds.has(id)));
  assert.ok(settings.pinnedGroups.some((id) => !archivedGroups.has(id)), 'a pinned group');
  assert.ok(settings.pinnedGroups.some((id) => archivedGroups.has(id)), 'an archived pinned group');
  assert.ok(settings.archivedGroups.some((id) => !settings.pinnedGroups.includes(id)), 'an archived group');

  const contacts = (await demo('GET', '/api/v1/contacts')).body.items.map((c) => c.name);
  assert.ok(['Rui Teste', 'Bia Lima', 'Caio do Futsal'].every((name) => contacts.includes(name)), 'the demo contacts stay');
  const found = (await demo('GET', '/api/v1/users?q=%231002')).body;
  assert.equal(found[0].id, SECOND_USER, 'people have user numbers');
});

test('the demo\'s second user types all the time in one group', async (t) => {
  const { api, timers, token, seeded } = await setUp(t);
  const socket = await api.connect({ token });
  const heard = nextEvent(socket, 'typing');
  timers.advance(3000);
  const typing = await heard;
  assert.deepEqual({ ...typing, timestamp: undefined },
    { conversationId: seeded.typingConversationId, userId: SECOND_USER, isTyping: true, timestamp: undefined });
});

test('the demo\'s second user types, answers each message about a second later, and stops with the server', async (t) => {
  const { api, timers, demo, token } = await setUp(t);
  const rui = (await demo('POST', '/api/v1/conversations/direct', { recipientId: SECOND_USER })).body.id;
  const bia = (await demo('POST', '/api/v1/conversations/direct', { recipientId: BIA })).body.id;
  const socket = await api.connect({ token });
  const typing = [];
  const arrived = [];
  const hints = [];
  socket.on('typing', (event) => typing.push(event));
  socket.on('message:new', (message) => arrived.push(message));
  socket.on('history:changed', (hint) => hints.push(hint));
  assert.equal((await demo('GET', '/api/v1/history-sync/changes?limit=100&schemaVersion=3')).status, 200);
  const settle = async (check) => {
    for (let turn = 0; turn < 100 && !check(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  };
  const unreadWithRui = async () => (await list(demo, 'active')).find((c) => c.id === rui).unreadCount;
  const unreadBefore = await unreadWithRui();

  await demo('POST', '/api/v1/messages', { conversationId: rui, clientId: 'one', content: 'Oi!' });
  await demo('POST', '/api/v1/messages', { conversationId: rui, clientId: 'two', content: 'Tudo bem?' });
  await demo('POST', '/api/v1/messages', { conversationId: bia, clientId: 'bia', content: 'Oi, Bia' });
  await settle(() => typing.length >= 2 && arrived.length >= 3);
  assert.deepEqual(typing.map((e) => [e.conversationId, e.userId, e.isTyping]),
    [[rui, SECOND_USER, true], [rui, SECOND_USER, true]]);

  await settle(() => hints.length >= 3);
  const hintsBefore = hints.length;
  timers.advance(999);
  assert.equal(timers.pending.size, 3, 'two answers and the typing timer wait');
  timers.advance(1);
  await settle(() => arrived.length >= 5 && typing.length >= 3 && hints.length >= hintsBefore + 2);
  assert.equal(hints.length, hintsBefore + 2, 'each answer tells the history it changed, as a request would');
  const answers = arrived.filter((m) => m.senderId === SECOND_USER);
  assert.equal(answers.length, 2, 'one answer per message, none for Bia');
  assert.ok(answers.every((m) => m.conversationId === rui && m.content.length > 0));
  assert.deepEqual(typing.slice(2).map((e) => e.isTyping), [false], 'typing ends with the last answer');
  assert.equal(await unreadWithRui(), unreadBefore + 2);
  const stored = (await demo('GET', `/api/v1/conversations/${rui}/messages`)).body.items;
  assert.deepEqual(stored.slice(-2).map((m) => m.id), answers.map((m) => m.id));

  await demo('POST', '/api/v1/messages', { conversationId: rui, clientId: 'three', content: 'Até já' });
  assert.equal(timers.pending.size, 2);
  await api.stop();
  assert.equal(timers.pending.size, 0, 'closing the server cancels every timer');
});

test('the bulk seed: thousands of conversations for the demo account or the caller', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  assert.equal((await api.request('POST', '/__dev/seed-bulk')).status, 404, 'no demo account yet');
  await api.request('POST', '/__dev/demo');
  const session = api.server.store.createSession(DEMO_ACCOUNT);
  const demo = (method, path, json) => api.request(method, path, {
    json, headers: { authorization: `Bearer ${session.accessToken}` },
  });
  const before = (await list(demo, 'active')).length + (await list(demo, 'archived')).length;

  const bulk = await api.request('POST', '/__dev/seed-bulk');
  assert.equal(bulk.status, 201);
  assert.deepEqual(bulk.body, { userId: DEMO_ACCOUNT, created: 5000 });
  const items = await list(demo, 'active');
  assert.equal(items.length + (await list(demo, 'archived')).length, before + 5000);
  assert.equal(items.filter((c) => c.type === 'group').length > 900, true);
  assert.ok(items.some((c) => c.unreadCount > 0 && c.title.startsWith('Pessoa')));

  await api.request('POST', '/__dev/seed', { json: { users: [{ username: 'eva', accessToken: 'token-eva' }] } });
  const own = await api.request('POST', '/__dev/seed-bulk', {
    json: { count: 3 }, headers: { authorization: 'Bearer token-eva' },
  });
  assert.equal(own.status, 201);
  const eva = await api.request('GET', '/api/v1/conversations', { headers: { authorization: 'Bearer token-eva' } });
  assert.equal(eva.body.items.length, 3);
  for (const count of [0, 20001, 1.5, '10']) {
    assert.equal((await api.request('POST', '/__dev/seed-bulk', { json: { count } })).status, 400, String(count));
  }
});

test('the demo home: the chat with the second user shows every kind of row, and two people are out of reach', async (t) => {
  const { api, demo, token } = await setUp(t);
  const direct = (await list(demo, 'active')).concat(await list(demo, 'archived')).filter((c) => c.type === 'direct');
  const otherOf = (conversation) => conversation.members.find((member) => member.id !== DEMO_ACCOUNT)?.id;
  const rui = direct.find((c) => otherOf(c) === SECOND_USER);
  assert.ok(rui, 'the chat with Rui');
  const items = (await demo('GET', `/api/v1/conversations/${rui.id}/messages?limit=100`)).body.items;
  const one = (check, what) => {
    const found = items.find(check);
    assert.ok(found, what);
    return found;
  };
  const question = one((m) => m.reactions.length === 2, 'a message with two reactions');
  one((m) => m.replyTo?.messageId === question.id && m.replyTo.previewText === question.content, 'a reply to it');
  one((m) => m.forwardedFrom?.messageId && m.forwardedFrom.messageId !== m.id, 'a forward');
  one((m) => m.editedAt && Date.parse(m.editedAt) > Date.parse(m.createdAt), 'an edit');
  one((m) => m.deletedAt && m.content === '' && m.attachments.length === 0, 'a deletion');
  const sticker = one((m) => m.content === 'Figurinha', 'a sticker');
  assert.equal(sticker.attachments.length, 1);
  assert.match(sticker.attachments[0].fileName, /^sticker-v1-[0-9a-f]{64}\.png$/);
  assert.deepEqual([sticker.attachments[0].kind, sticker.attachments[0].status, sticker.attachments[0].mimeType,
    sticker.attachments[0].width, sticker.attachments[0].height], ['image', 'attached', 'image/png', 512, 512]);
  const poll = one((m) => m.poll, 'a poll').poll;
  assert.equal(poll.totalVotes, 1);
  const card = one((m) => m.contactCard, 'a contact card');
  assert.equal(card.content, `Contato: ${card.contactCard.name}`);
  one((m) => /^geo:-?\d{1,2}\.\d{6},-?\d{1,3}\.\d{6}$/.test(m.content), 'a shared point');
  const status = one((m) => m.statusReply, 'a reply to a status').statusReply;
  assert.match(status.statusId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(status.authorId, DEMO_ACCOUNT);
  const picture = one((m) => m.attachments.some((a) => a.kind === 'image') && m.content !== 'Figurinha', 'a picture');
  one((m) => m.attachments.some((a) => a.kind === 'document'), 'a document');
  // The files are there to download, as any upload's.
  const download = await fetch(`${api.url}/api/v1/attachments/${picture.attachments[0].id}/download`, {
    headers: { authorization: `Bearer ${token}` },
  });
  assert.equal(download.status, 200);
  const bytes = Buffer.from(await download.arrayBuffer());
  assert.equal(bytes.length, picture.attachments[0].size);
  assert.deepEqual([...bytes.subarray(1, 4)], [0x50, 0x4e, 0x47]);
  // The row kinds come before the chat's ordinary last messages: its list entry is as before.
  assert.equal(items.at(-1).content, 'Me avisa quando chegar!');
  assert.ok(items.slice(-2).every((m) => m.senderId === SECOND_USER), 'the two unread ones last');

  const send = async (conversation) => demo('POST', '/api/v1/messages', {
    conversationId: conversation.id, clientId: `to-${conversation.id}`, content: 'Oi?',
  });
  const blocked = direct.find((c) => c.lastMessage?.content === 'Beleza, fechado.');
  const blocking = direct.find((c) => c.lastMessage?.content === 'Até a próxima!');
  assert.equal((await send(blocked)).body.error.code, 'DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER');
  assert.equal((await send(blocking)).body.error.code, 'DIRECT_CONNECTION_UNAVAILABLE');
  assert.equal((await demo('GET', `/api/v1/users/${otherOf(blocked)}/block-status`)).body.blockedByMe, true);
  assert.equal((await demo('GET', `/api/v1/users/${otherOf(blocking)}/block-status`)).body.blockedByMe, false);
  assert.equal((await send(rui)).status, 201, 'everyone else is reachable');
});

test('the demo\'s second user receives each message at once and has read it when he answers', async (t) => {
  const { api, timers, demo, token } = await setUp(t);
  const rui = (await demo('POST', '/api/v1/conversations/direct', { recipientId: SECOND_USER })).body.id;
  const socket = await api.connect({ token });
  const receipts = [];
  const arrived = [];
  socket.on('message:receipt', (receipt) => receipts.push(receipt));
  socket.on('message:new', (message) => arrived.push(message));
  const settle = async (check) => {
    for (let turn = 0; turn < 100 && !check(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  };
  const marks = () => receipts.map((r) => [r.type, r.message.deliveredTo, r.message.readBy]);

  const sent = (await demo('POST', '/api/v1/messages', { conversationId: rui, clientId: 'k1', content: 'Oi!' })).body;
  await settle(() => receipts.length >= 1);
  assert.deepEqual(marks(), [['delivered', [SECOND_USER], []]], 'delivered as it is stored, not read yet');

  timers.advance(1000);
  await settle(() => receipts.length >= 2 && arrived.some((m) => m.senderId === SECOND_USER));
  assert.deepEqual(marks()[1], ['read', [SECOND_USER], [SECOND_USER]]);
  assert.ok(receipts.every((r) => r.conversationId === rui && r.message.id === sent.id));
  const stored = (await demo('GET', `/api/v1/conversations/${rui}/messages`)).body.items.find((m) => m.id === sent.id);
  assert.deepEqual([stored.deliveredTo, stored.readBy], [[SECOND_USER], [SECOND_USER]]);
});

test('the demo\'s second user reacts to what he answers and corrects his slips', async (t) => {
  const { api, timers, demo, token } = await setUp(t);
  const rui = (await demo('POST', '/api/v1/conversations/direct', { recipientId: SECOND_USER })).body.id;
  const socket = await api.connect({ token });
  const edited = [];
  const reacted = [];
  socket.on('message:edited', (event) => edited.push(event));
  socket.on('message:reaction', (event) => reacted.push(event));
  const settle = async (check) => {
    for (let turn = 0; turn < 100 && !check(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  };
  const sent = [];
  for (const text of ['Oi!', 'Sábado às 13h?', 'Fechado então']) {
    sent.push((await demo('POST', '/api/v1/messages', { conversationId: rui, clientId: text, content: text })).body);
    timers.advance(1000);
  }
  await settle(() => reacted.length >= 3 && edited.length >= 1);
  const stored = (await demo('GET', `/api/v1/conversations/${rui}/messages?limit=100`)).body.items;
  const byId = new Map(stored.map((m) => [m.id, m]));
  assert.deepEqual(sent.map((m) => byId.get(m.id).reactions), [
    [{ emoji: '👍', userIds: [SECOND_USER] }],
    [{ emoji: '❤️', userIds: [SECOND_USER] }],
    [{ emoji: '😂', userIds: [SECOND_USER] }],
  ]);
  const answers = stored.filter((m) => m.senderId === SECOND_USER && m.clientId.startsWith('demo-answer-'));
  assert.equal(answers.length, 3);
  assert.deepEqual(answers.map((m) => [m.content, Boolean(m.editedAt)]),
    [['Oi! Tudo certo por aqui 😊', false], ['Entendi, combinado!', true], ['Haha, verdade!', false]]);
  assert.equal(edited.length, 1);
  assert.equal(edited[0].message.content, 'Entendi, combinado!');
});

test('the demo\'s second user answers a voice note with a voice note of his own that the sender can play', async (t) => {
  const { api, timers, demo, token } = await setUp(t);
  const rui = (await demo('POST', '/api/v1/conversations/direct', { recipientId: SECOND_USER })).body.id;
  const socket = await api.connect({ token });
  const arrived = [];
  socket.on('message:new', (message) => arrived.push(message));
  const note = Buffer.from('a recorded note');
  const slot = (await demo('POST', '/api/v1/attachments/uploads', {
    kind: 'audio', fileName: 'Mensagem de voz.m4a', mimeType: 'audio/mp4', size: note.length, duration: 2000,
    voiceNote: true, checksum: `sha256:${require('node:crypto').createHash('sha256').update(note).digest('hex')}`,
  })).body;
  assert.equal((await fetch(slot.upload.url, { method: 'PUT', body: note })).status, 200);
  assert.equal((await demo('POST', `/api/v1/attachments/${slot.attachment.id}/complete`, {})).status, 200);
  await demo('POST', '/api/v1/messages', { conversationId: rui, clientId: 'v1', content: '', attachments: [slot.attachment.id] });
  await demo('POST', '/api/v1/messages', { conversationId: rui, clientId: 't1', content: 'E agora?' });
  timers.advance(1000);
  const settle = async (check) => {
    for (let turn = 0; turn < 100 && !check(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  };
  const his = () => arrived.filter((m) => m.senderId === SECOND_USER);
  await settle(() => his().length >= 2);
  const [voice, text] = his();
  assert.equal(voice.content, '');
  assert.equal(voice.attachments.length, 1);
  const attachment = voice.attachments[0];
  assert.deepEqual([attachment.kind, attachment.status, attachment.mimeType, attachment.fileName, attachment.voiceNote],
    ['audio', 'attached', 'audio/mp4', 'Mensagem de voz.m4a', true]);
  // The length the file itself declares (a few seconds of speech).
  assert.ok(attachment.duration > 1000 && attachment.duration < 10000, `duration ${attachment.duration}`);
  assert.ok(text.content.length > 0 && text.attachments.length === 0, 'a text still gets a text');
  const download = await fetch(`${api.url}/api/v1/attachments/${attachment.id}/download`,
    { headers: { authorization: `Bearer ${token}` } });
  assert.equal(download.status, 200);
  const bytes = Buffer.from(await download.arrayBuffer());
  assert.equal(bytes.length, attachment.size);
  assert.equal(bytes.toString('latin1', 4, 8), 'ftyp', 'an MP4 file');
});

test('the bulk seed: one conversation of ten thousand messages, only with the control routes', async (t) => {
  const api = await startServer({ devControl: true });
  t.after(() => api.stop());
  assert.equal((await api.request('POST', '/__dev/seed-bulk', { json: { messages: 10 } })).status, 404, 'no demo account yet');
  await api.request('POST', '/__dev/demo');
  const session = api.server.store.createSession(DEMO_ACCOUNT);
  const demo = (method, path) => api.request(method, path, { headers: { authorization: `Bearer ${session.accessToken}` } });

  const bulk = await api.request('POST', '/__dev/seed-bulk', { json: { messages: 10000 } });
  assert.equal(bulk.status, 201);
  assert.equal(bulk.body.userId, DEMO_ACCOUNT);
  assert.equal(bulk.body.created, 10000);
  const conversation = (await list(demo, 'active')).find((c) => c.id === bulk.body.conversationId);
  assert.equal(conversation.type, 'direct');
  assert.equal(conversation.lastMessage.content, 'Mensagem 10000 (corrigida)');

  // Walked back to its first message a hundred at a time, oldest first on every page.
  let before = null;
  const seen = [];
  for (let page = 0; page < 101; page += 1) {
    const query = `limit=100${before ? `&before=${before}` : ''}`;
    const body = (await demo('GET', `/api/v1/conversations/${conversation.id}/messages?${query}`)).body;
    seen.unshift(...body.items);
    if (!body.hasMore) break;
    before = body.nextCursor;
  }
  assert.equal(seen.length, 10000);
  assert.equal(seen[0].content, 'Mensagem 1');
  assert.ok(seen.every((m, i) => i === 0 || Date.parse(m.createdAt) > Date.parse(seen[i - 1].createdAt)));
  assert.equal(new Set(seen.map((m) => m.senderId)).size, 2, 'both people write');
  assert.equal(seen.filter((m) => m.replyTo).length, 400);
  assert.equal(seen.filter((m) => m.reactions.length > 0).length, 250);
  assert.equal(seen.filter((m) => m.editedAt).length, 100);
  const reply = seen.find((m) => m.replyTo);
  assert.equal(reply.replyTo.messageId, seen[seen.indexOf(reply) - 1].id);

  for (const json of [{ messages: 0 }, { messages: 20001 }, { messages: 1.5 }, { messages: '10' }, { messages: 5, count: 5 }]) {
    assert.equal((await api.request('POST', '/__dev/seed-bulk', { json })).status, 400, JSON.stringify(json));
  }
  const closed = await startServer({ devControl: false });
  t.after(() => closed.stop());
  assert.equal((await closed.request('POST', '/__dev/seed-bulk', { json: { messages: 10 } })).status, 404);
});
