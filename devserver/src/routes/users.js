'use strict';

const { ChatData } = require('./conversation_data');

const MAX_RESULTS = 20;

// People search for new conversations and contact cards: `q` matched, without regard to case,
// against the name, username and e-mail of every other user. Digits, with or without a leading
// "#", also find the users whose number starts with them, the one with exactly that number first.
// A blank query finds nobody.
function register(router, { store, realtime }) {
  const data = new ChatData(store, realtime);

  router.get('/api/v1/users', ({ requireUser, query }) => {
    const user = requireUser();
    const needle = (query.get('q') ?? '').trim().toLowerCase();
    if (needle.length === 0) return [];
    const digits = /^#?(\d+)$/.exec(needle)?.[1] ?? null;
    const numberOf = (other) => (Number.isInteger(other.userNumber) ? String(other.userNumber) : null);
    const exact = (contact) => (digits !== null && String(contact.userNumber) === digits ? 0 : 1);
    return [...store.users.values()]
      .filter((other) => other.id !== user.id)
      .filter((other) => [other.displayName, other.name, other.username, other.email]
        .some((field) => typeof field === 'string' && field.toLowerCase().includes(needle))
        || (digits !== null && numberOf(other)?.startsWith(digits)))
      .map((other) => data.contact(other.id))
      .sort((a, b) => exact(a) - exact(b) || a.name.localeCompare(b.name) || a.id.localeCompare(b.id))
      .slice(0, MAX_RESULTS);
  });
}

module.exports = { register };
