'use strict';

const { notFound } = require('../http/errors');

const CONVERSATIONS = 'chat_conversations';

// The about note of the person on the other side of a conversation, as the info pages show it,
// and the signal that tells that person's peers to read it again after an edit.

// Seeded about notes by user id: the people the demo and test accounts talk to.
const ABOUT_SEEDS = {
  de0000000000000000000002: 'Disponível para conversar',
  de0000000000000000000003: 'Na praia até domingo 🌊',
  de0000000000000000000004: 'Futsal às quintas',
  de0000000000000000000005: 'Ocupada, respondo mais tarde',
  de0000000000000000000006: 'Café primeiro, perguntas depois ☕',
};

function seedAbouts(store) {
  for (const [id, about] of Object.entries(ABOUT_SEEDS)) {
    const user = store.getUser(id);
    if (user && !user.about) user.about = about;
  }
}

const membersOf = (conversation) => conversation.memberIds ?? [];

// Every other member of the conversations the user belongs to hears 'history:changed', the
// signal after which an open info page reads the note again. The app takes only the history
// scope as that signal.
function announceAboutChange({ store, realtime }, user) {
  if (!realtime) return;
  const peers = new Set();
  for (const conversation of store.collection(CONVERSATIONS).values()) {
    const members = membersOf(conversation);
    if (!members.includes(user.id)) continue;
    for (const id of members) if (id !== user.id) peers.add(id);
  }
  for (const id of peers) realtime.emitToUser(id, 'history:changed', [{ scope: 'history' }]);
}

function register(router, { store }) {
  router.get('/api/v1/profile/conversations/:conversationId/about', ({ requireUser, params }) => {
    const user = requireUser();
    const conversation = store.collection(CONVERSATIONS).get(params.conversationId);
    // Someone outside the conversation learns nothing, not even that it exists.
    if (!conversation || !membersOf(conversation).includes(user.id)) throw notFound('Conversation not found.');
    if (conversation.type === 'group') return { about: '' };
    const peerId = membersOf(conversation).find((id) => id !== user.id) ?? user.id;
    const peer = store.getUser(peerId);
    return { about: peer?.about ?? '' };
  });
}

module.exports = { register, seedAbouts, announceAboutChange, ABOUT_SEEDS };
