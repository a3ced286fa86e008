'use strict';

const { ChatData } = require('./conversation_data');

const MAX_RESULTS = 20;

// People search for new conversations and contact cards: `q` matched, without regard to case,
// against the name, username and e-mail of every other user. A blank query finds nobody.
function register(router, { store, realtime }) {
  const data = new ChatData(store, realtime);

  router.get('/api/v1/users', ({ requireUser, query }) => {
    const user = requireUser();
    const needle = (query.get('q') ?? '').trim().toLowerCase();
    if (needle.length === 0) return [];
    return [...store.users.values()]
      .filter((other) => other.id !== user.id)
      .filter((other) => [other.displayName, other.name, other.username, other.email]
        .some((field) => typeof field === 'string' && field.toLowerCase().includes(needle)))
      .map((other) => data.contact(other.id))
      .sort((a, b) => a.name.localeCompare(b.name) || a.id.localeCompare(b.id))
      .slice(0, MAX_RESULTS);
  });
}

module.exports = { register };
