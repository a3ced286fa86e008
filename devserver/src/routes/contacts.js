'use strict';

const crypto = require('node:crypto');
const { HttpError, badRequest } = require('../http/errors');
const { reply } = require('../http/respond');
const { guarded } = require('./dev_control');
const { ChatData, fail, validation, nowIso } = require('./conversation_data');
const { phoneAccountOf } = require('./phone_verification');

// Each user's contact directory: the people they saved, with the private details they keep about
// each one, and the contact links that lead to them. In store collections (so /__dev/reset wipes
// them):
//   contact_entries   `${ownerId}:${contactId}` → {id, ownerId, contactId, addedAt, details}
//                     details: {givenName, familyName, alias, birthday, privatePhone}, each text or null
//   contact_links     token → {id: token, userId, createdAt, revoked}
//   contact_controls  'settings' → {pageSize, shareLink}; user id → {failures, repeatCursor}
const ENTRIES = 'contact_entries';
const LINKS = 'contact_links';
const CONTROLS = 'contact_controls';

const PHONE = /^\+[1-9]\d{6,14}$/;
const TOKEN = /^[a-f0-9]{24}\.[A-Za-z0-9_-]{32}$/;
const DETAIL_KEYS = ['givenName', 'familyName', 'alias', 'birthday', 'privatePhone'];
const MAX_DETAIL_LENGTH = 100;
const DEFAULT_PAGE_SIZE = 50;
const MAX_FREQUENT = 10;
const ROUTES = ['list', 'frequent', 'resolve', 'add', 'shareLink', 'openChat', 'card', 'saveCard',
  'conversation', 'saveConversation', 'details', 'saveDetails', 'deleteDetails'];

const emptyDetails = () => Object.fromEntries(DETAIL_KEYS.map((key) => [key, null]));
const newToken = () => `${crypto.randomBytes(12).toString('hex')}.${crypto.randomBytes(24).toString('base64url')}`;

function register(router, { store, realtime, devControl }) {
  const data = new ChatData(store, realtime);
  const entries = () => store.collection(ENTRIES);
  const links = () => store.collection(LINKS);
  const controls = () => store.collection(CONTROLS);

  const settings = () => controls().get('settings') ?? { id: 'settings', pageSize: DEFAULT_PAGE_SIZE, shareLink: null };
  const controlOf = (userId) => {
    let control = controls().get(`user:${userId}`);
    if (!control) {
      control = { id: `user:${userId}`, failures: [], repeatCursor: 0 };
      controls().set(control.id, control);
    }
    return control;
  };

  // A failure set up for this user and route answers in place of the route.
  const failIfAsked = (user, route) => {
    const control = controls().get(`user:${user.id}`);
    const failure = control?.failures.find((entry) => entry.route === route);
    if (!failure) return;
    failure.times -= 1;
    if (failure.times <= 0) control.failures.splice(control.failures.indexOf(failure), 1);
    throw new HttpError(failure.status, failure.code ?? 'CONTACTS_FAILURE', `Failure set up for ${route}.`);
  };

  const entryOf = (ownerId, contactId) => entries().get(`${ownerId}:${contactId}`) ?? null;
  const save = (ownerId, contactId) => {
    if (ownerId === contactId) throw fail(422, 'CONTACT_SELF', 'You cannot add yourself.');
    return saveContact(store, ownerId, contactId);
  };

  const phoneOf = (user) => {
    const account = phoneAccountOf(store, user);
    if (!account.phone) return { phone: null, phoneStatus: 'none' };
    return { phone: account.phone, phoneStatus: account.verified ? 'verified' : 'declared' };
  };

  // A person as a lookup, the list and the frequent list give them: the contact record of the
  // conversations, then how far the phone number is proven. `name` is the user's own name for a
  // saved contact when they gave one (given and family name), else the person's public name.
  const personJson = (ownerId, userId, { privateName = true } = {}) => {
    const json = data.contact(userId);
    json.avatarUrl ??= null;
    const entry = privateName ? entryOf(ownerId, userId) : null;
    const chosen = entry ? [entry.details.givenName, entry.details.familyName]
      .filter((part) => typeof part === 'string' && part.length > 0).join(' ') : '';
    if (chosen.trim().length > 0) json.name = chosen;
    return { ...json, ...phoneOf(store.getUser(userId)) };
  };

  const contactsOf = (ownerId) => [...entries().values()]
    .filter((entry) => entry.ownerId === ownerId && store.getUser(entry.contactId))
    .map((entry) => personJson(ownerId, entry.contactId))
    .sort((a, b) => a.name.localeCompare(b.name) || a.id.localeCompare(b.id));

  // The one-key lookup body ({"phone"} or {"token"}); `extra` names the keys the route also takes.
  const readLookup = (body, extra = []) => {
    if (typeof body !== 'object' || body === null || Array.isArray(body)) throw validation('The body must be an object.');
    const kinds = Object.keys(body).filter((key) => key === 'phone' || key === 'token');
    const unknown = Object.keys(body).filter((key) => key !== 'phone' && key !== 'token' && !extra.includes(key));
    if (unknown.length > 0) throw validation(`Unrecognized key(s) in object: ${unknown.map((k) => `'${k}'`).join(', ')}`);
    if (kinds.length !== 1) throw validation('Send exactly one of "phone" and "token".');
    const [kind] = kinds;
    const value = body[kind];
    if (typeof value !== 'string' || !(kind === 'phone' ? PHONE : TOKEN).test(value)) {
      throw validation(kind === 'phone' ? '"phone" must be "+" and 7 to 15 digits.' : '"token" is not a contact token.');
    }
    return { kind, value };
  };

  // The other user a lookup names, or null; a revoked link names nobody.
  const find = (caller, { kind, value }) => {
    let found;
    if (kind === 'token') {
      const link = links().get(value);
      found = link && !link.revoked ? store.getUser(link.userId) : null;
    } else {
      found = [...store.users.values()].find((user) => user.id !== caller.id && phoneOf(user).phone === value);
    }
    return found && found.id !== caller.id ? found : null;
  };

  router.get('/api/v1/contacts', ({ requireUser, query }) => {
    const user = requireUser();
    failIfAsked(user, 'list');
    const all = contactsOf(user.id);
    const after = query.get('after');
    let start = 0;
    if (after !== null) {
      const at = all.findIndex((contact) => contact.id === after);
      if (at < 0) throw fail(422, 'INVALID_CURSOR', 'Unknown cursor.');
      start = at + 1;
    }
    const { pageSize } = settings();
    const page = all.slice(start, start + pageSize);
    let nextCursor = start + pageSize < all.length ? page[page.length - 1].id : null;
    const control = controls().get(`user:${user.id}`);
    if (after !== null && control?.repeatCursor > 0) {
      control.repeatCursor -= 1;
      nextCursor = after;
    }
    const withPublicName = query.get('includePublicName') === '1';
    const withCardDetails = query.get('includeCardDetails') === '1';
    const items = page.map((contact) => {
      const item = { ...contact };
      if (withPublicName) item.publicName = data.contact(contact.id).name;
      // A card shows only a proven number.
      if (!withCardDetails || item.phoneStatus !== 'verified') item.phone = null;
      return item;
    });
    return { items, nextCursor };
  });

  // The people the user writes to most: the peers of their direct conversations, by the number
  // of messages there, then by the latest one.
  router.get('/api/v1/contacts/frequent', ({ requireUser }) => {
    const user = requireUser();
    failIfAsked(user, 'frequent');
    const ranked = [];
    for (const conversation of data.conversations().values()) {
      if (conversation.type === 'group' || data.isSelf(conversation)) continue;
      if (!(conversation.memberIds ?? []).includes(user.id)) continue;
      if (data.stateOf(conversation.id, user.id).removed) continue;
      const peerId = data.otherMember(conversation, user.id);
      const messages = data.visibleMessages(conversation.id, user.id);
      if (messages.length === 0 || !store.getUser(peerId)) continue;
      ranked.push({ peerId, count: messages.length, latest: Date.parse(messages[messages.length - 1].createdAt) });
    }
    ranked.sort((a, b) => b.count - a.count || b.latest - a.latest || a.peerId.localeCompare(b.peerId));
    return { items: ranked.slice(0, MAX_FREQUENT).map(({ peerId }) => personJson(user.id, peerId)) };
  });

  // The person the user is about to add, by their public name.
  router.post('/api/v1/contacts/resolve', ({ requireUser, body }) => {
    const user = requireUser();
    failIfAsked(user, 'resolve');
    const found = find(user, readLookup(body));
    return { contact: found ? personJson(user.id, found.id, { privateName: false }) : null };
  });

  // A phone lookup names the person the user confirmed: when the number has meanwhile come to name
  // someone else the add is refused with 409, so the user never adds a person whose name they did
  // not see.
  router.post('/api/v1/contacts/add', ({ requireUser, body }) => {
    const user = requireUser();
    failIfAsked(user, 'add');
    const lookup = readLookup(body, ['confirmUserId']);
    const confirmUserId = body.confirmUserId;
    if (lookup.kind === 'phone' && (typeof confirmUserId !== 'string' || confirmUserId.length === 0)) {
      throw validation('A phone lookup needs "confirmUserId".');
    }
    if (lookup.kind === 'token' && confirmUserId !== undefined) {
      throw validation('Unrecognized key(s) in object: \'confirmUserId\'');
    }
    const found = find(user, lookup);
    if (!found) return { contact: null };
    if (lookup.kind === 'phone' && found.id !== confirmUserId) {
      throw fail(409, 'CONTACT_CHANGED', 'The number now belongs to another person.');
    }
    const created = save(user.id, found.id);
    return reply(created ? 201 : 200, { contact: personJson(user.id, found.id, { privateName: false }) });
  });

  // A fresh link each time; earlier ones keep working.
  router.post('/api/v1/contacts/share-link', ({ requireUser, body, req }) => {
    const user = requireUser();
    failIfAsked(user, 'shareLink');
    if (body !== undefined && (typeof body !== 'object' || body === null || Array.isArray(body)
      || Object.keys(body).length > 0)) {
      throw validation('The body must be an empty object.');
    }
    const token = newToken();
    links().set(token, { id: token, userId: user.id, createdAt: nowIso(), revoked: false });
    return { url: shareUrl(settings().shareLink, req.headers.host, token) };
  });

  router.post('/api/v1/contacts/open-chat', ({ requireUser, body }) => {
    const user = requireUser();
    failIfAsked(user, 'openChat');
    const lookup = readLookup(body);
    if (lookup.kind !== 'token') throw validation('"token" is required.');
    const link = links().get(lookup.value);
    const owner = link && store.getUser(link.userId);
    if (!owner) throw fail(404, 'CONTACT_LINK_NOT_FOUND', 'No such contact link.');
    if (link.revoked) throw fail(403, 'CONTACT_LINK_REVOKED', 'This contact link no longer works.');
    const { conversation } = data.openDirect(user.id, owner.id);
    return {
      conversation: data.conversationJson(conversation, user.id),
      contact: personJson(user.id, owner.id, { privateName: false }),
      saved: entryOf(user.id, owner.id) !== null,
    };
  });

  // A card is read only through the message that carried it, by members who still see it.
  const cardOf = (user, messageId) => {
    const { message } = data.messageFor(user.id, messageId);
    if (data.hiddenAt(message, user.id)) throw fail(404, 'MESSAGE_NOT_FOUND', 'Message not found.');
    if (!message.contactCard) throw fail(404, 'CONTACT_CARD_NOT_FOUND', 'This message carries no contact card.');
    const person = typeof message.deletedAt === 'string' ? null : store.getUser(message.contactCard.userId);
    if (!person) throw fail(410, 'CONTACT_CARD_UNAVAILABLE', 'This contact is no longer available.');
    return person;
  };
  const cardJson = (user, person) => {
    const { phone, phoneStatus } = phoneOf(person);
    const contact = data.contact(person.id);
    return {
      contact: {
        id: person.id,
        name: contact.name,
        avatarUrl: contact.avatarUrl ?? null,
        phone: phoneStatus === 'verified' ? phone : null,
      },
      saved: entryOf(user.id, person.id) !== null,
    };
  };

  router.get('/api/v1/contacts/cards/:messageId', ({ requireUser, params }) => {
    const user = requireUser();
    failIfAsked(user, 'card');
    return cardJson(user, cardOf(user, params.messageId));
  });

  router.put('/api/v1/contacts/cards/:messageId', ({ requireUser, params }) => {
    const user = requireUser();
    failIfAsked(user, 'saveCard');
    const person = cardOf(user, params.messageId);
    save(user.id, person.id);
    return cardJson(user, person);
  });

  // The peer of one of the user's direct conversations; a group, the personal conversation or a
  // conversation of others is not found.
  const peerOf = (user, conversationId) => {
    const conversation = data.conversations().get(conversationId);
    if (!conversation || conversation.type === 'group' || data.isSelf(conversation)
      || !(conversation.memberIds ?? []).includes(user.id)) {
      throw fail(404, 'CONVERSATION_NOT_FOUND', 'Conversation not found.');
    }
    const peer = store.getUser(data.otherMember(conversation, user.id));
    if (!peer) throw fail(404, 'USER_NOT_FOUND', 'No such user.');
    return peer;
  };

  router.get('/api/v1/contacts/conversations/:conversationId', ({ requireUser, params }) => {
    const user = requireUser();
    failIfAsked(user, 'conversation');
    return { saved: entryOf(user.id, peerOf(user, params.conversationId).id) !== null };
  });

  router.put('/api/v1/contacts/conversations/:conversationId', ({ requireUser, params }) => {
    const user = requireUser();
    failIfAsked(user, 'saveConversation');
    save(user.id, peerOf(user, params.conversationId).id);
    return { saved: true };
  });

  // The private details of a saved contact; someone not among the user's contacts has none (404).
  const savedEntry = (user, contactId) => {
    const entry = entryOf(user.id, contactId);
    if (!entry || !store.getUser(contactId)) throw fail(404, 'CONTACT_NOT_FOUND', 'This person is not among your contacts.');
    return entry;
  };
  const detailsJson = (entry) => ({ ...entry.details, phone: phoneOf(store.getUser(entry.contactId)).phone });

  router.get('/api/v1/contacts/:contactId/details', ({ requireUser, params }) => {
    const user = requireUser();
    failIfAsked(user, 'details');
    return detailsJson(savedEntry(user, params.contactId));
  });

  // Every editable key must be sent (null clears it), so a client that forgets one cannot wipe
  // it by accident; "phone" is the server's own and is refused.
  router.put('/api/v1/contacts/:contactId/details', ({ requireUser, params, body }) => {
    const user = requireUser();
    failIfAsked(user, 'saveDetails');
    const entry = savedEntry(user, params.contactId);
    entry.details = readDetails(body);
    return detailsJson(entry);
  });

  router.delete('/api/v1/contacts/:contactId/details', ({ requireUser, params }) => {
    const user = requireUser();
    failIfAsked(user, 'deleteDetails');
    entries().delete(savedEntry(user, params.contactId).id);
    return undefined;
  });

  if (!devControl) return;

  // Seeds directories and links and sets how the routes answer; the whole body is checked
  // before anything changes.
  router.post('/__dev/contacts', guarded(({ body }) => {
    const request = readControl(store, body ?? {});
    const next = { ...settings() };
    if (request.pageSize !== undefined) next.pageSize = request.pageSize;
    if (request.shareLink !== undefined) next.shareLink = request.shareLink;
    controls().set('settings', next);
    for (const { userId, contacts } of request.directories) {
      for (const { userId: contactId, details } of contacts) saveContact(store, userId, contactId, details);
    }
    const seededLinks = request.links.map(({ userId, token, revoked }) => {
      const existing = links().get(token);
      const link = existing ?? { id: token, userId, createdAt: nowIso(), revoked: false };
      if (revoked !== undefined) link.revoked = revoked;
      links().set(token, link);
      return { userId: link.userId, token, revoked: link.revoked };
    });
    for (const { userId, route, status, code, times } of request.failures) {
      controlOf(userId).failures.push({ route, status, code, times });
    }
    if (request.repeatCursor) controlOf(request.repeatCursor.userId).repeatCursor = request.repeatCursor.times;
    return { pageSize: next.pageSize, shareLink: next.shareLink, links: seededLinks };
  }));
}

// Puts a person among a user's contacts (true when they were not yet); given details replace the
// stored ones.
function saveContact(store, ownerId, contactId, details) {
  const key = `${ownerId}:${contactId}`;
  const existing = store.collection(ENTRIES).get(key);
  if (existing) {
    if (details) existing.details = { ...details };
    return false;
  }
  const entry = { id: key, ownerId, contactId, addedAt: nowIso(), details: { ...(details ?? emptyDetails()) } };
  store.collection(ENTRIES).set(key, entry);
  return true;
}

// The link the app opens: by default the web form on the origin the app was built with (https,
// the API's host and port, which is the Host the request came to); a control setting may ask for
// the app's own scheme form or another origin.
function shareUrl(setting, host, token) {
  if (setting?.form === 'scheme') return `trivalo://contact/${token}`;
  const origin = setting?.origin ?? `https://${host ?? '127.0.0.1'}`;
  return `${origin}/c/${token}`;
}

function readDetails(body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw validation('The body must be an object.');
  const unknown = Object.keys(body).filter((key) => !DETAIL_KEYS.includes(key));
  if (unknown.length > 0) throw validation(`Unrecognized key(s) in object: ${unknown.map((k) => `'${k}'`).join(', ')}`);
  const details = {};
  for (const key of DETAIL_KEYS) {
    if (!(key in body)) throw validation(`"${key}" is required (null when there is none).`);
    const value = body[key];
    if (value !== null && (typeof value !== 'string' || value.length > MAX_DETAIL_LENGTH)) {
      throw validation(`"${key}" must be null or a text of at most ${MAX_DETAIL_LENGTH} characters.`);
    }
    details[key] = value;
  }
  if (details.privatePhone !== null && !PHONE.test(details.privatePhone)) {
    throw validation('"privatePhone" must be "+" and 7 to 15 digits.');
  }
  return details;
}

// {directories?: [{userId, contacts: [userId | {userId, givenName?, …}]}], links?: [{userId?, token?,
// revoked?}], failures?: [{userId, route, status, code?, times?}], repeatCursor?: {userId, times?},
// pageSize?, shareLink?: {form: "web"|"scheme", origin?} | null}
function readControl(store, body) {
  if (typeof body !== 'object' || Array.isArray(body)) throw badRequest('The body must be an object.');
  const known = ['directories', 'links', 'failures', 'repeatCursor', 'pageSize', 'shareLink'];
  const unknown = Object.keys(body).filter((key) => !known.includes(key));
  if (unknown.length > 0) throw badRequest(`Unknown keys: ${unknown.join(', ')}.`);
  const list = (key) => {
    const value = body[key] ?? [];
    if (!Array.isArray(value) || value.some((item) => typeof item !== 'object' || item === null || Array.isArray(item))) {
      throw badRequest(`"${key}" must be an array of objects.`);
    }
    return value;
  };
  const user = (id, where) => {
    if (typeof id !== 'string' || !store.getUser(id)) throw badRequest(`${where} must name a known user.`);
    return id;
  };

  const directories = list('directories').map((directory, index) => {
    const where = `directories[${index}]`;
    const userId = user(directory.userId, `${where}.userId`);
    if (!Array.isArray(directory.contacts)) throw badRequest(`${where}.contacts must be an array.`);
    const contacts = directory.contacts.map((contact, at) => {
      const entry = typeof contact === 'string' ? { userId: contact } : contact;
      const contactId = user(entry?.userId, `${where}.contacts[${at}]`);
      if (contactId === userId) throw badRequest(`${where}.contacts[${at}] is the user themselves.`);
      const { userId: ignored, ...given } = entry;
      let details;
      try {
        details = readDetails({ ...emptyDetails(), ...given });
      } catch (error) {
        throw badRequest(`${where}.contacts[${at}]: ${error.message}`);
      }
      return { userId: contactId, details };
    });
    return { userId, contacts };
  });

  const links = list('links').map((link, index) => {
    const where = `links[${index}]`;
    const token = link.token ?? newToken();
    if (typeof token !== 'string' || !TOKEN.test(token)) throw badRequest(`${where}.token is not a contact token.`);
    const existing = store.collection(LINKS).get(token);
    const userId = link.userId === undefined && existing ? existing.userId : user(link.userId, `${where}.userId`);
    if (existing && existing.userId !== userId) throw badRequest(`${where}.token belongs to another user.`);
    if (link.revoked !== undefined && typeof link.revoked !== 'boolean') throw badRequest(`${where}.revoked must be a boolean.`);
    return { userId, token, revoked: link.revoked };
  });

  const failures = list('failures').map((failure, index) => {
    const where = `failures[${index}]`;
    const { route, status, code, times = 1 } = failure;
    user(failure.userId, `${where}.userId`);
    if (!ROUTES.includes(route)) throw badRequest(`${where}.route must be one of ${ROUTES.join(', ')}.`);
    if (!Number.isInteger(status) || status < 400 || status > 599) throw badRequest(`${where}.status must be 400 to 599.`);
    if (code !== undefined && (typeof code !== 'string' || code.length === 0)) throw badRequest(`${where}.code must be a text.`);
    if (!Number.isInteger(times) || times < 1) throw badRequest(`${where}.times must be 1 or more.`);
    return { userId: failure.userId, route, status, code, times };
  });

  let repeatCursor;
  if (body.repeatCursor !== undefined) {
    const { userId, times = 1 } = body.repeatCursor ?? {};
    user(userId, 'repeatCursor.userId');
    if (!Number.isInteger(times) || times < 0) throw badRequest('repeatCursor.times must be 0 or more.');
    repeatCursor = { userId, times };
  }

  const { pageSize, shareLink } = body;
  if (pageSize !== undefined && (!Number.isInteger(pageSize) || pageSize < 1 || pageSize > 100)) {
    throw badRequest('"pageSize" must be 1 to 100.');
  }
  if (shareLink !== undefined && shareLink !== null) {
    const { form = 'web', origin } = shareLink;
    if (form !== 'web' && form !== 'scheme') throw badRequest('shareLink.form must be "web" or "scheme".');
    if (origin !== undefined && (typeof origin !== 'string' || !/^[a-z][a-z0-9+.-]*:\/\/[^/?#]+$/i.test(origin))) {
      throw badRequest('shareLink.origin must be scheme://host[:port].');
    }
  }
  return { directories, links, failures, repeatCursor, pageSize, shareLink };
}

module.exports = { register, saveContact };
