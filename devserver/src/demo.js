'use strict';

const { saveContact } = require('./routes/contacts');

// The people of a demo run (`--seed-demo`): the demo account, a second user to talk to and two
// more people, each signing in with the e-mail code the server logs. The demo account and the
// second user already have a few contacts, so the contact screens have something to show.
const PEOPLE = [
  { id: 'de0000000000000000000001', name: 'Conta Demo', email: 'demo@trivalo.test', phone: '+5511900000001', phoneVerified: true },
  { id: 'de0000000000000000000002', name: 'Rui Teste', email: 'rui@trivalo.test', phone: '+5511900000002', phoneVerified: true },
  { id: 'de0000000000000000000003', name: 'Bia Lima', email: 'bia@trivalo.test', phone: '+5521900000003', phoneVerified: true },
  { id: 'de0000000000000000000004', name: 'Caio Souza', email: 'caio@trivalo.test', phone: '+351912000004' },
];
const [DEMO, SECOND, BIA, CAIO] = PEOPLE.map((person) => person.id);

const details = (fields) => ({ givenName: null, familyName: null, alias: null, birthday: null, privatePhone: null, ...fields });

function seedDemo(store) {
  for (const { name, email, ...fields } of PEOPLE) {
    store.addUser({ ...fields, username: email, email, name, displayName: name });
  }
  saveContact(store, DEMO, SECOND);
  saveContact(store, DEMO, BIA, details({ alias: 'Bia', birthday: '1994-05-17' }));
  saveContact(store, DEMO, CAIO, details({ givenName: 'Caio', familyName: 'do Futsal' }));
  saveContact(store, SECOND, DEMO);
  saveContact(store, SECOND, BIA);
  return PEOPLE.map(({ id, name, email }) => ({ id, name, email }));
}

module.exports = { seedDemo };
