'use strict';

const { badRequest, forbidden, notFound } = require('../http/errors');
const { guarded } = require('./dev_control');
const { ChatData, fail, validation } = require('./conversation_data');

// Transcripts of received voice notes. Only a recipient may ask: a member of the note's
// conversation other than its sender. What the server answers is scripted through
// POST /__dev/transcripts:
//   voice_transcripts 'config' → {available, busy, pendingPolls, text, unreadable}
//     `busy`: how many transcript requests still answer TRANSCRIPTION_BUSY (counted down);
//     `pendingPolls`: how many reads of a new transcript still answer "pending".
//   voice_transcripts '<user id>:<attachment id>' → {id, pendingPolls} one recipient's transcript
const COLLECTION = 'voice_transcripts';
const DEFAULTS = {
  available: true, busy: 0, pendingPolls: 1, text: 'Olá! Esta é uma mensagem de voz transcrita.', unreadable: false,
};

function register(router, { store, realtime, devControl }) {
  const data = new ChatData(store, realtime);
  const records = () => store.collection(COLLECTION);
  const config = () => records().get('config') ?? { ...DEFAULTS };

  router.get('/api/v1/attachments/voice-transcription', ({ requireUser }) => {
    requireUser();
    return { available: config().available };
  });

  // The note's message, checked for a recipient: → the transcript record's key.
  const recipientKey = (user, attachmentId, messageId) => {
    if (typeof messageId !== 'string' || messageId.length === 0) throw validation('"messageId" is required.');
    const message = data.messages().get(messageId);
    const carries = (message?.attachments ?? []).some((a) => a?.id === attachmentId && a.voiceNote === true);
    if (!message || message.deletedAt || !carries) throw notFound('No voice note with this id in this message.');
    const conversation = data.conversations().get(message.conversationId);
    if (message.senderId === user.id || !(conversation?.memberIds ?? []).includes(user.id)) {
      throw forbidden('Only a recipient of this voice note may read its transcript.');
    }
    if (!config().available) throw fail(503, 'TRANSCRIPTION_UNAVAILABLE', 'Transcription is not offered here.');
    return `${user.id}:${attachmentId}`;
  };

  const answer = (record) => {
    if (record.pendingPolls > 0) return { status: 'pending' };
    return { status: 'ready', text: config().text };
  };

  router.post('/api/v1/attachments/:id/transcript', ({ requireUser, params, body }) => {
    const key = recipientKey(requireUser(), params.id, body?.messageId);
    const settings = config();
    if (settings.busy > 0) {
      records().set('config', { ...settings, busy: settings.busy - 1 });
      throw fail(503, 'TRANSCRIPTION_BUSY', 'The transcription service is busy.');
    }
    if (settings.unreadable) throw fail(422, 'TRANSCRIPTION_UNREADABLE', 'No speech could be recognised.');
    let record = records().get(key);
    if (!record) {
      record = { id: key, pendingPolls: settings.pendingPolls };
      records().set(key, record);
    }
    return answer(record);
  });

  router.get('/api/v1/attachments/:id/transcript', ({ requireUser, params, query }) => {
    const key = recipientKey(requireUser(), params.id, query.get('messageId'));
    const record = records().get(key);
    if (!record) throw notFound('No transcript was asked for.');
    if (record.pendingPolls > 0) {
      const pending = answer(record);
      record.pendingPolls -= 1;
      return pending;
    }
    return answer(record);
  });

  if (devControl) {
    // Scripts later answers; transcripts already made keep their own count of pending reads.
    router.post('/__dev/transcripts', guarded(({ body }) => {
      const next = readConfig(body ?? {}, config());
      records().set('config', next);
      return next;
    }));
  }
}

function readConfig(body, current) {
  if (typeof body !== 'object' || Array.isArray(body)) throw badRequest('The body must be an object.');
  const next = { ...current };
  for (const key of ['available', 'unreadable']) {
    if (body[key] === undefined) continue;
    if (typeof body[key] !== 'boolean') throw badRequest(`"${key}" must be a boolean.`);
    next[key] = body[key];
  }
  for (const key of ['busy', 'pendingPolls']) {
    if (body[key] === undefined) continue;
    if (!Number.isInteger(body[key]) || body[key] < 0) throw badRequest(`"${key}" must be a non-negative integer.`);
    next[key] = body[key];
  }
  if (body.text !== undefined) {
    if (typeof body.text !== 'string') throw badRequest('"text" must be a text.');
    next.text = body.text;
  }
  return next;
}

module.exports = { register };
