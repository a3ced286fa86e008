'use strict';

function register(router) {
  router.get('/api/v1/health', () => ({ status: 'ok' }));
}

module.exports = { register };
