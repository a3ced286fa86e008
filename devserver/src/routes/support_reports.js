'use strict';

const crypto = require('node:crypto');
const { HttpError } = require('../http/errors');
const { reply } = require('../http/respond');
const { ChatData, fail } = require('./conversation_data');

// Reports of a conversation a user belongs to, in `support_report_tickets` (key ticket id):
//   {id, userId, conversationId, targetType, requestId, reason, details?, createdAt}
// A request id names one report of one user: sending it again answers the ticket it made.
const TICKETS = 'support_report_tickets';
const REASONS = ['spam', 'harassment', 'impersonation', 'inappropriate', 'other'];
const TARGETS = ['group', 'contact'];
const MAX_DETAILS = 1000;

const badBody = (message) => new HttpError(400, 'VALIDATION_ERROR', message);

function readReport(body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw badBody('The body must be an object.');
  const known = ['conversationId', 'targetType', 'requestId', 'reason', 'details'];
  const unknown = Object.keys(body).filter((name) => !known.includes(name));
  if (unknown.length > 0) throw badBody(`Unrecognized key(s) in object: ${unknown.map((k) => `'${k}'`).join(', ')}`);
  const { conversationId, targetType, requestId, reason, details } = body;
  if (typeof conversationId !== 'string' || conversationId.trim() === '') throw badBody('"conversationId" is required.');
  if (!TARGETS.includes(targetType)) throw badBody('"targetType" must be "group" or "contact".');
  if (typeof requestId !== 'string' || requestId.trim() === '' || requestId.length > 100) {
    throw badBody('"requestId" is required.');
  }
  if (!REASONS.includes(reason)) throw badBody(`"reason" must be one of ${REASONS.join(', ')}.`);
  if (details !== undefined && (typeof details !== 'string' || details.length > MAX_DETAILS)) {
    throw badBody(`"details" must be a text of at most ${MAX_DETAILS} characters.`);
  }
  return { conversationId, targetType, requestId, reason, details };
}

function register(router, { store, realtime }) {
  const data = new ChatData(store, realtime);

  router.post('/api/v1/support/tickets/reports', ({ requireUser, body }) => {
    const user = requireUser();
    const report = readReport(body);
    const conversation = data.conversations().get(report.conversationId);
    // Nobody learns about a conversation they are not in.
    if (!conversation || !(conversation.memberIds ?? []).includes(user.id)) {
      throw fail(404, 'CONVERSATION_NOT_FOUND', 'Conversation not found.');
    }
    const expected = conversation.type === 'group' ? 'group' : 'contact';
    if (report.targetType !== expected) throw badBody(`"targetType" must be "${expected}" for this conversation.`);

    const tickets = store.collection(TICKETS);
    for (const ticket of tickets.values()) {
      if (ticket.userId === user.id && ticket.requestId === report.requestId) return reply(201, { ticketId: ticket.id });
    }
    const ticket = {
      id: crypto.randomBytes(12).toString('hex'),
      userId: user.id,
      conversationId: report.conversationId,
      targetType: report.targetType,
      requestId: report.requestId,
      reason: report.reason,
      createdAt: new Date().toISOString(),
    };
    if (report.details !== undefined && report.details !== '') ticket.details = report.details;
    tickets.set(ticket.id, ticket);
    return reply(201, { ticketId: ticket.id });
  });
}

module.exports = { register };
