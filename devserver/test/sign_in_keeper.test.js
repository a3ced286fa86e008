'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const { Store } = require('../src/store');
const { SignInKeeper } = require('../src/sign_in_keeper');

// A restarted backend honours the sessions it handed out before; what is not a sign-in starts
// from the seed again.
test('a restarted backend keeps who is signed in and nothing else', () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'keeper-'));
  const file = path.join(folder, 'sign-ins.json');
  const first = new Store();
  const keeper = new SignInKeeper(first, file);
  assert.equal(keeper.restore(), 0, 'no file yet');
  keeper.start();
  first.addUser({ id: 'de0000000000000000000001', username: 'demo@trivalo.test' });
  first.addUser({ id: 'aa0000000000000000000009', username: 'new@trivalo.test' });
  first.addUser({ id: 'bb0000000000000000000009', username: 'never-signed-in@trivalo.test' });
  const demo = first.createSession('de0000000000000000000001');
  const signedUp = first.createSession('aa0000000000000000000009');
  const gone = first.createSession('aa0000000000000000000009');
  first.endSession(gone.id);
  first.collection('auth_refresh_tokens').set('digest-1', { id: 'digest-1', sessionId: 's1' });
  first.collection('chat_messages').set('m1', { id: 'm1' });
  first.changed();
  keeper.flush();
  assert.equal(fs.statSync(file).mode & 0o777, 0o600, 'tokens are for the owner only');

  const second = new Store();
  second.addUser({ id: 'de0000000000000000000001', username: 'demo@trivalo.test', name: 'seeded' });
  assert.equal(new SignInKeeper(second, file).restore(), 2);
  assert.equal(second.authenticate(demo.accessToken).user.name, 'seeded', 'a seeded user stays the seed\'s');
  assert.equal(second.authenticate(signedUp.accessToken).user.username, 'new@trivalo.test');
  assert.equal(second.authenticate(gone.accessToken), null, 'an ended session stays ended');
  assert.equal(second.getUser('bb0000000000000000000009'), null);
  assert.deepEqual(second.collection('auth_refresh_tokens').get('digest-1'), { id: 'digest-1', sessionId: 's1' });
  assert.equal(second.collection('chat_messages').size, 0);
  fs.rmSync(folder, { recursive: true, force: true });
});
