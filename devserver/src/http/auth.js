'use strict';

const { unauthorized } = require('./errors');

// Resolves "Authorization: Bearer <token>" to {user, session}; any other case is a 401.
function bearerAuth(req, store) {
  const header = req.headers.authorization;
  const found = typeof header === 'string' ? /^Bearer\s+(\S+)\s*$/i.exec(header) : null;
  if (!found) throw unauthorized('Missing access token.');
  const auth = store.authenticate(found[1]);
  if (!auth) throw unauthorized('Invalid access token.');
  return auth;
}

module.exports = { bearerAuth };
