'use strict';

const crypto = require('node:crypto');
const { SECOND_USER, TYPING_CONVERSATION } = require('./demo');
const { voiceAnswer } = require('./demo_voice_answer');
const { demoMedia } = require('./demo_media');
const { seedAttachedFile } = require('./routes/attachments');

// What he answers; some go out with a slip that he corrects (edits) when the next message comes.
const ANSWERS = [
  { text: 'Oi! Tudo certo por aqui 😊' },
  { text: 'Entendi, conbinado!', fix: 'Entendi, combinado!' },
  { text: 'Haha, verdade!' },
  { text: 'Pode dexar.', fix: 'Pode deixar.' },
  { text: 'Vou ver e já te falo.' },
  { text: 'Perfeito, obrigado!' },
  { text: 'Boa ideia!' },
];
// How he reacts to what he answers, in turn.
const REACTIONS = ['👍', '❤️', '😂'];

// The second user of a demo run: whoever writes to him in a direct conversation sees the message
// delivered to him at once, sees him type and, about a second later, sees it read and gets an answer (one per message, sent as he would send it; a voice note of his own for a voice note); with it he
// reacts to the message he answers (or votes on it when it is a poll) and corrects a slip in his
// previous answer there, so a chat
// with him shows edits and reactions arriving too. In the demo home's family group he is typing
// all the time. Every timer is the server's and stop() (run when
// the server closes) cancels them all.
class DemoResponder {
  constructor({ store, realtime, chatHub, timers, changeOutsideRequest, log = () => {} },
    { answerDelayMs = 1000, typingEveryMs = 3000 } = {}) {
    Object.assign(this, { store, realtime, chatHub, timers, changeOutsideRequest, log, answerDelayMs, typingEveryMs });
    this._pendingAnswers = new Set();
    this._waitingIn = new Map();
    this._removeListener = null;
    this._typingTimer = null;
    this._answered = 0;
    // conversation id → {id, fix} of his last answer there that still has a slip to correct.
    this._slips = new Map();
  }

  get running() {
    return this._removeListener !== null;
  }

  start() {
    if (this.running) return;
    this._removeListener = this.chatHub.onMessage((event) => this._heard(event));
    this._typingTimer = this.timers.setInterval(() => this._keepTyping(), this.typingEveryMs);
    this._typingTimer?.unref?.();
  }

  stop() {
    this._removeListener?.();
    this._removeListener = null;
    if (this._typingTimer !== null) this.timers.clearInterval(this._typingTimer);
    this._typingTimer = null;
    for (const handle of this._pendingAnswers) this.timers.clearTimeout(handle);
    this._pendingAnswers.clear();
    this._waitingIn.clear();
    this._slips.clear();
  }

  _heard({ message, conversation }) {
    const members = conversation.memberIds ?? [];
    if (message.senderId === SECOND_USER || conversation.type === 'group'
      || members.length !== 2 || !members.includes(SECOND_USER)) return;
    this._waitingIn.set(conversation.id, (this._waitingIn.get(conversation.id) ?? 0) + 1);
    // His device is always on: the message reaches it as it is stored.
    this._quietly(() => this.chatHub.mark(SECOND_USER, conversation.id, [message.id], 'delivered'));
    this._typing(conversation, true);
    const handle = this.timers.setTimeout(() => {
      this._pendingAnswers.delete(handle);
      const waiting = (this._waitingIn.get(conversation.id) ?? 1) - 1;
      if (waiting > 0) this._waitingIn.set(conversation.id, waiting);
      else this._waitingIn.delete(conversation.id);
      this._answer(conversation, message);
      if (waiting === 0) this._typing(conversation, false);
    }, this.answerDelayMs);
    handle?.unref?.();
    this._pendingAnswers.add(handle);
  }

  _answer(conversation, message) {
    const answer = ANSWERS[this._answered % ANSWERS.length];
    const reaction = REACTIONS[this._answered % REACTIONS.length];
    this._answered += 1;
    try {
      this.changeOutsideRequest(() => {
        const slip = this._slips.get(conversation.id);
        this._slips.delete(conversation.id);
        // He answers what he has read.
        this._quietly(() => this.chatHub.mark(SECOND_USER, conversation.id, [message.id], 'read'));
        // A poll gets his vote (the options in turn) where any other message gets a reaction.
        const options = message.poll?.options ?? [];
        if (options.length > 0) {
          const option = options[(this._answered - 1) % options.length];
          this._quietly(() => this.chatHub.vote(SECOND_USER, message.id, option.id));
        } else {
          this._quietly(() => this.chatHub.react(SECOND_USER, message.id, reaction));
        }
        if (slip) this._quietly(() => this.chatHub.edit(SECOND_USER, slip.id, slip.fix));
        const clientId = `demo-answer-${message.id}`;
        if ((message.attachments ?? []).some((attachment) => attachment?.voiceNote)) {
          this.chatHub.send(SECOND_USER, {
            conversationId: conversation.id, clientId, content: '', attachments: [this._recordVoiceAnswer().id],
          });
          return;
        }
        const sent = this.chatHub.send(SECOND_USER, { conversationId: conversation.id, clientId, content: answer.text });
        if (answer.fix && sent?.body?.id) this._slips.set(conversation.id, { id: sent.body.id, fix: answer.fix });
      });
    } catch (error) {
      // The store was reset meanwhile, or he was blocked: nobody to answer.
      this.log(`devserver: the demo's second user could not answer: ${error.message}`);
    }
  }

  // One message from him for each kind of attachment, each file uploaded as his app would, so a
  // member downloads them through the ordinary routes → the messages' wires. Throws the message
  // route's errors (no such conversation, he is not a member, blocked).
  sendMedia(conversationId) {
    const batch = `demo-media-${crypto.randomBytes(6).toString('hex')}`;
    return demoMedia().map(({ bytes, ...file }, index) => {
      const attachment = seedAttachedFile(this.store, { ownerId: SECOND_USER, ...file, bytes });
      return this.chatHub.send(SECOND_USER, {
        conversationId, clientId: `${batch}-${index}`, content: '', attachments: [attachment.id],
      }).body;
    });
  }

  // One text from him. Throws the message route's errors, as sendMedia does.
  sendText(conversationId, content) {
    const clientId = `demo-text-${crypto.randomBytes(6).toString('hex')}`;
    return this.chatHub.send(SECOND_USER, { conversationId, clientId, content }).body;
  }

  // His voice note, as his app would have uploaded it: a file of his own for each answer.
  _recordVoiceAnswer() {
    const { bytes, durationMs } = voiceAnswer();
    return seedAttachedFile(this.store, {
      ownerId: SECOND_USER, kind: 'audio', fileName: 'Mensagem de voz.m4a', mimeType: 'audio/mp4', bytes,
      duration: durationMs, voiceNote: true,
    });
  }

  // A mark, a reaction or a correction that no longer applies (the message was deleted meanwhile)
  // is skipped; the answer still goes out.
  _quietly(action) {
    try {
      action();
    } catch (error) {
      this.log(`devserver: the demo's second user skipped a mark, a reaction or an edit: ${error.message}`);
    }
  }

  _keepTyping() {
    const conversation = this.store.collection('chat_conversations').get(TYPING_CONVERSATION);
    if (conversation && (conversation.memberIds ?? []).includes(SECOND_USER)) this._typing(conversation, true);
  }

  // Typing marks go to the conversation's other members, as a member's own socket would send them.
  _typing(conversation, isTyping) {
    const event = { conversationId: conversation.id, userId: SECOND_USER, isTyping, timestamp: new Date().toISOString() };
    for (const memberId of conversation.memberIds ?? []) {
      if (memberId === SECOND_USER) continue;
      try {
        this.realtime.emitToUser(memberId, 'typing', [event]);
      } catch {
        // A realtime hiccup costs one typing mark only.
      }
    }
  }
}

module.exports = { DemoResponder };
