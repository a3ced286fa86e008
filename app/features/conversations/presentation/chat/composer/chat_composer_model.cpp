#include "features/conversations/presentation/chat/composer/chat_composer_model.h"

#include "base/json_reading.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "features/conversations/application/conversation_drafts.h"
#include "features/conversations/application/local_outbox_helpers.h"
#include "features/conversations/presentation/chat/composer/chat_composer_rules.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace trivalo::conversations {

namespace {

namespace texts {
const QString saveEdit = QStringLiteral("Guardar edição");
const QString sendMessage = QStringLiteral("Enviar mensagem");
const QString editFailed = QStringLiteral("Não foi possível editar a mensagem.");
const QString storeFailed = QStringLiteral("Não foi possível guardar a mensagem. Tente novamente.");
const QString unsendableCharacter = QStringLiteral("A mensagem contém um caractere que não pode ser enviado.");
}  // namespace texts

constexpr qsizetype replySenderNameLength = 80;

// What the view calls must never let an exception out into QML: a source that fails (a scope
// that closed under the page) is logged and the call ends.
template <class F>
void fromView(const char* what, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        qWarning() << "chat composer:" << what << "failed:" << e.what();
    } catch (...) {
        qWarning() << "chat composer:" << what << "failed";
    }
}

// Messages have no value equality; the reply chosen when a send began and the one chosen now are
// the same choice when every stored field is the same.
bool sameMessage(const std::optional<ChatMessage>& a, const std::optional<ChatMessage>& b) {
    if (!a || !b) return !a && !b;
    return a->localStatus() == b->localStatus() && a->toJson() == b->toJson();
}

}  // namespace

ChatComposerModel::ChatComposerModel(Setup setup, Sources sources, QObject* parent)
    : QObject(parent), _setup(std::move(setup)), _src(std::move(sources)) {
    // The composer opens on the conversation's draft.
    if (_src.draftText) {
        _text = _src.draftText(_setup.draftKey);
        _cursor = static_cast<int>(_text.size());
    }
    if (_src.replyTarget) _replyTarget = _src.replyTarget();
    if (_src.editTarget) _editTarget = _src.editTarget();
    _changes.start();
    syncComposerEdit(_editTarget);
}

ChatComposerModel::~ChatComposerModel() = default;

// ---- state ------------------------------------------------------------------------------------

bool ChatComposerModel::available() const {
    return !_src.isDirectConnectionAvailable || _src.isDirectConnectionAvailable();
}

bool ChatComposerModel::localHistoryEnabled() const { return _src.localHistoryEnabled && _src.localHistoryEnabled(); }

bool ChatComposerModel::draftScopeCurrent() const {
    const bool historyInUse = localHistoryEnabled();
    std::optional<auth::StoredAuthenticatedSession> shown;
    auth::AuthState auth = auth::AuthState::initial();
    config::AppEnvironment environment;
    if (historyInUse) {
        if (_src.historyIdentity) shown = _src.historyIdentity();
        if (_src.auth) auth = _src.auth();
        if (_src.environment) environment = _src.environment();
    }
    return conversations::draftScopeCurrent(historyInUse, ChatDraftScope{_setup.draftOwner, _setup.draftKey},
                                            environment, auth, shown, _setup.conversationId);
}

bool ChatComposerModel::outboxMatchesAuth() const {
    if (!_src.outbox || !_src.auth) return false;
    return localOutboxMatchesAuth(_src.outbox(), _src.auth());
}

std::optional<history::OutboxRecord> ChatComposerModel::localOutboxRecord(const ChatMessage& message) const {
    if (!localHistoryEnabled() || !_src.outbox || !_src.auth) return std::nullopt;
    const LocalOutboxView view = _src.outbox();
    if (!localOutboxMatchesAuth(view, _src.auth())) return std::nullopt;
    return localOutboxRecordForMessage(view, message);
}

QString ChatComposerModel::sendLabel() const {
    return localization::translate(editing() ? texts::saveEdit : texts::sendMessage);
}

bool ChatComposerModel::recordVisible() const {
    const bool voice = _flags.voiceAllowed && _flags.enabled && !editing() && !_sending;
    return voice && _flags.recordShown && formatting::trimText(_text).isEmpty();
}

bool ChatComposerModel::stickerEnabled() const {
    return _flags.enabled && _flags.stickersAllowed && !_sending && !editing();
}

bool ChatComposerModel::cameraEnabled() const {
    return _flags.enabled && _flags.mediaAllowed && !editing() && !_sending && _flags.attachmentsShown;
}

QString ChatComposerModel::replySenderName() const {
    if (!_replyTarget) return {};
    return _src.senderName ? _src.senderName(_replyTarget->senderId()) : _replyTarget->senderId();
}

QString ChatComposerModel::replyPreview() const { return _replyTarget ? replyBannerPreview(*_replyTarget) : QString(); }

bool ChatComposerModel::fitsOneRow(double width, bool stickerShown, bool neon, double textScale) const {
    return composerFitsOneRow(width, stickerShown, neon, textScale);
}

void ChatComposerModel::publish() { _changes.publish(); }

void ChatComposerModel::setFlags(const ChatComposerFlags& flags) {
    if (_flags == flags) return;
    _flags = flags;
    publish();
}

void ChatComposerModel::setConversationId(const QString& conversationId) { _setup.conversationId = conversationId; }

void ChatComposerModel::setSending(bool sending) {
    _sending = sending;
    publish();
}

void ChatComposerModel::setText(const QString& text) {
    _text = text;
    _cursor = static_cast<int>(text.size());
    publish();
}

// ---- the page's builds and listeners -----------------------------------------------------------

void ChatComposerModel::refresh() {
    _replyTarget = _src.replyTarget ? _src.replyTarget() : std::nullopt;
    _editTarget = _src.editTarget ? _src.editTarget() : std::nullopt;
    syncComposerEdit(_editTarget);
    publish();
}

void ChatComposerModel::syncComposerEdit(const std::optional<ChatMessage>& editTarget) {
    std::optional<QString> key;
    if (editTarget) key = chatMessageIdentity(*editTarget);
    if (key == _editSyncKey) return;
    _editSyncKey = key;
    if (!key) return;
    // The edit loads after the frame, and only while the same message is still chosen: choosing
    // and dropping an edit within one build must not overwrite the text.
    async::scheduleFrameCallback(this, [this, key] {
        const std::optional<ChatMessage> now = _src.editTarget ? _src.editTarget() : std::nullopt;
        if (!now || chatMessageIdentity(*now) != *key) return;
        setText(now->content());
    });
}

void ChatComposerModel::resetEditSync() { _editSyncKey.reset(); }

void ChatComposerModel::onDraftsChanged() {
    if (!draftScopeCurrent()) return;
    if (_src.editTarget && _src.editTarget()) return;
    const QString stored = _src.draftText ? _src.draftText(_setup.draftKey) : QString();
    if (stored != _text) setText(stored);
}

void ChatComposerModel::onSessionIdentityChanged() {
    _sending = false;
    ++_sendSerial;
    if (_setup.draftOwner && !draftScopeCurrent()) {
        setText(QString());
        return;
    }
    publish();
}

bool ChatComposerModel::applySuggestion(const QString& suggestedText) {
    if (!draftScopeCurrent()) return false;
    const QString next = _text.isEmpty() ? suggestedText : _text + u'\n' + suggestedText;
    setText(next);
    onComposerChanged(next);
    emit focusRequested();
    return true;
}

// ---- typing ------------------------------------------------------------------------------------

void ChatComposerModel::userEdited(const QString& text, int cursorPosition) {
    fromView("a change of the text", [&] {
        const bool changed = text != _text;
        _text = text;
        _cursor = cursorPosition;
        publish();
        if (changed) onComposerChanged(text);
    });
}

void ChatComposerModel::onComposerChanged(const QString& text) {
    // Out of scope a keystroke must not reach a draft of another session or tell a peer the user
    // is typing in a chat they can no longer send to.
    if (!available() || !draftScopeCurrent()) return;
    ++_composerRevision;
    if (_src.updateDraft) _src.updateDraft(_setup.draftKey, text);
    if (_src.onComposerChanged) _src.onComposerChanged(text);
}

// ---- banners -----------------------------------------------------------------------------------

void ChatComposerModel::cancelReply() {
    fromView("cancelling the reply", [&] {
        if (_src.cancelReply) _src.cancelReply();
        refresh();
    });
}

void ChatComposerModel::cancelEdit() {
    fromView("cancelling the edit", [&] {
        if (_src.cancelEdit) _src.cancelEdit();
        _editSyncKey.reset();
        _editTarget.reset();
        setText(QString());
        refresh();
    });
}

// ---- the other actions -------------------------------------------------------------------------

void ChatComposerModel::chooseAttachment(const QString& kind) {
    if (!_flags.attachmentsShown || !_flags.enabled) return;
    if (kind == QLatin1String("camera")) {
        if (cameraEnabled()) emit attachmentRequested(kind);
        return;
    }
    static const QStringList files{QStringLiteral("video"), QStringLiteral("image"), QStringLiteral("audio"),
                                   QStringLiteral("document")};
    if (files.contains(kind)) emit attachmentRequested(kind);
}

void ChatComposerModel::choosePoll() {
    if (_flags.enabled && pollEnabled()) emit pollRequested();
}

void ChatComposerModel::chooseLocation() {
    if (_flags.enabled && locationEnabled()) emit locationRequested();
}

void ChatComposerModel::chooseContact() {
    if (_flags.enabled && contactEnabled()) emit contactRequested();
}

void ChatComposerModel::chooseSticker() {
    if (stickerVisible() && stickerEnabled()) emit stickerRequested();
}

void ChatComposerModel::startRecording() {
    if (recordVisible()) emit recordRequested();
}

// ---- sending -----------------------------------------------------------------------------------

void ChatComposerModel::send() {
    fromView("sending", [&] {
        submit().then([] {}, [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                qWarning() << "chat composer: a send ended with" << e.what();
            } catch (...) {
            }
        });
    });
}

async::Future<void> ChatComposerModel::submit() { return async::toFuture(runSend(Self(this))); }

QCoro::Task<void> ChatComposerModel::runSend(Self self) {
    if (!self->available()) co_return;
    const QString text = formatting::trimText(self->_text);
    if (text.isEmpty() || self->_sending) co_return;
    // Half of a surrogate pair has no UTF-8 form: the wire would carry another character than the
    // copy kept here, so the person is told and the text stays in the composer to be mended.
    if (!text.isValidUtf16()) {
        if (self->_src.showNotice) self->_src.showNotice(localization::translate(texts::unsendableCharacter));
        co_return;
    }
    if (self->_src.editTarget && self->_src.editTarget()) {
        co_await saveEdit(self, text);
    } else if (self->localHistoryEnabled()) {
        co_await enqueueLocalText(self, text);
    } else {
        co_await sendDirect(self, text);
    }
}

QCoro::Task<void> ChatComposerModel::saveEdit(Self self, QString text) {
    bool saved = false;
    try {
        if (self->_src.savePendingEdit) {
            auto task = self->_src.savePendingEdit(text);
            saved = co_await std::move(task);
        }
    } catch (const std::exception& e) {
        qWarning() << "chat composer: the edit was not saved:" << e.what();
    }
    if (!self) co_return;
    if (saved) {
        self->setText(QString());
        if (self->_src.clearDraft) self->_src.clearDraft(self->_setup.draftKey);
        self->_editSyncKey.reset();
        self->refresh();
    } else if (self->_src.showNotice) {
        self->_src.showNotice(localization::translate(texts::editFailed));
    }
}

bool ChatComposerModel::stillCurrent(const SendContext& c) const {
    if (_setup.conversationId != c.conversationId) return false;
    const auth::AuthState auth = _src.auth ? _src.auth() : auth::AuthState::initial();
    if (auth.sessionIdentity() != c.identity) return false;
    if (_src.environment && !(_src.environment() == c.environment)) return false;
    if ((_src.controller ? _src.controller() : nullptr) != c.controller) return false;
    if ((_src.outboxController ? _src.outboxController() : nullptr) != c.outboxController) return false;
    const LocalOutboxView view = _src.outbox ? _src.outbox() : LocalOutboxView{};
    if (view.owner != c.owner) return false;
    return draftScopeCurrent() && localOutboxMatchesAuth(view, auth);
}

QCoro::Task<void> ChatComposerModel::enqueueLocalText(Self self, QString text) {
    // The page disables the composer while the outbox cannot take the text; this is the backstop.
    const LocalOutboxView view = self->_src.outbox ? self->_src.outbox() : LocalOutboxView{};
    if (!view.ready || !self->outboxMatchesAuth() || !self->draftScopeCurrent()) co_return;

    SendContext context;
    context.outboxController = self->_src.outboxController ? self->_src.outboxController() : nullptr;
    context.owner = view.owner;
    context.identity = self->_src.auth ? self->_src.auth().sessionIdentity() : std::nullopt;
    if (self->_src.environment) context.environment = self->_src.environment();
    context.conversationId = self->_setup.conversationId;
    context.controller = self->_src.controller ? self->_src.controller() : nullptr;
    context.untrimmedText = self->_text;
    context.replyTarget = self->_src.replyTarget ? self->_src.replyTarget() : std::nullopt;

    std::optional<MessageReply> replyTo;
    if (context.replyTarget) {
        const ChatMessage& target = *context.replyTarget;
        // A reference without the answered message's server id or sender is refused when the
        // stored record is read back, so the message would never leave the outbox: keep
        // everything in place and say the text was not stored.
        if (target.id().isEmpty() || target.senderId().isEmpty()) {
            if (self->_src.showNotice) self->_src.showNotice(localization::translate(texts::storeFailed));
            co_return;
        }
        const QString name = self->_src.senderName ? self->_src.senderName(target.senderId()) : target.senderId();
        replyTo = MessageReply{target.id(), target.senderId(), messageReplyPreview(name, replySenderNameLength),
                               messageReplyPreview(target.displayPreview())};
    }

    const std::uint64_t serial = ++self->_sendSerial;
    self->setSending(true);
    bool stored = false;
    try {
        if (!self->_src.enqueue) throw std::runtime_error("no outbox");
        auto task = self->_src.enqueue(context.conversationId, text, replyTo, context.untrimmedText);
        co_await std::move(task);
        stored = true;
    } catch (const std::exception& e) {
        // The user sees one notice; the outbox's own codes mean nothing to them.
        qInfo() << "chat composer: the outbox did not store the text:" << e.what();
    }
    if (!self) co_return;
    if (!self->stillCurrent(context)) {
        // Nothing of the composer belongs to this send any more. Only the busy mark is let go,
        // unless a newer send holds it: left set, a switch of outbox or conversation under the
        // same session would keep the send button off for the rest of the page's life.
        if (serial == self->_sendSerial) self->setSending(false);
        co_return;
    }
    if (stored) {
        // Text typed while the message was being stored is the user's next message: keep it.
        if (self->_text == context.untrimmedText) {
            self->setText(QString());
            if (self->_src.clearDraft) self->_src.clearDraft(self->_setup.draftKey);
        }
        // A reply chosen meanwhile is for that next message.
        const std::optional<ChatMessage> replyNow = self->_src.replyTarget ? self->_src.replyTarget() : std::nullopt;
        if (context.replyTarget && sameMessage(replyNow, context.replyTarget) && self->_src.cancelReply) {
            self->_src.cancelReply();
        }
        if (self->_src.scrollToLatest) self->_src.scrollToLatest(true);
    } else if (self->_src.showNotice) {
        self->_src.showNotice(localization::translate(texts::storeFailed));
    }
    self->_sending = false;
    self->refresh();
}

QCoro::Task<void> ChatComposerModel::sendDirect(Self self, QString text) {
    const QString clientId = self->_src.newClientId ? self->_src.newClientId() : QString();
    ++self->_sendSerial;
    self->_sending = true;
    self->setText(QString());
    if (self->_src.clearDraft) self->_src.clearDraft(self->_setup.draftKey);
    bool accepted = false;
    try {
        if (self->_src.send) {
            // An empty sender id marks the optimistic copy as the user's own.
            auto task = self->_src.send(clientId, text, QString());
            if (self->_src.scrollToLatest) self->_src.scrollToLatest(true);
            accepted = co_await std::move(task);
        }
    } catch (const std::exception& e) {
        // The controller marks its optimistic copy failed; the copy's mark is what the user sees.
        qInfo() << "chat composer: the text was not sent:" << e.what();
    }
    if (!self) co_return;
    if (accepted && self->_src.scrollToLatest) self->_src.scrollToLatest(true);
    self->setSending(false);
}

}  // namespace trivalo::conversations
