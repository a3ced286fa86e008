/*
 * Gives the composer tests a fake world in which each value the model reads is a plain field and
 * each call it makes is recorded. The lambdas from sources() capture the harness by pointer and
 * read its fields at call time, so a change to a field shows at the model's next read, and the
 * harness must stay in place and outlive the model. Asynchronous calls leave a record in a vector
 * and a completer in a queue; the test later answers the oldest completer, and pumping the fake
 * clock lets the waiting coroutine go on.
 */
#pragma once

#include "core/async/completer.h"
#include "core/config/app_environment.h"
#include "features/conversations/application/chat_registries.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/composer/chat_composer_model.h"
#include "support/fake_clock.h"

#include <QHash>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations::testing {

using auth::AuthState;
using auth::StoredAuthenticatedSession;

inline const QString composerMe = QStringLiteral("user-me");
inline const QString composerPeer = QStringLiteral("user-peer");
inline const QString composerChat = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
// Copies composerMe during initialisation, so it has to stay below it.
inline const StoredAuthenticatedSession composerOwner{composerMe, 3};

// An aggregate, so a test names just the fields that matter, as in ComposerMsg{.content =
// "x"}.make(), and the rest keep their defaults: a message from the peer in composerChat.
struct ComposerMsg {
    QString id = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
    QString sender = composerPeer;
    QString content = QStringLiteral("olá");
    QString clientId{};

    ChatMessage make() const {
        ChatMessage::Fields f;
        f.id = id;
        f.clientId = clientId;
        f.conversationId = composerChat;
        f.senderId = sender;
        f.content = content;
        f.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, 0);
        return ChatMessage(f);
    }
};

// Everything the composer reads and drives, as plain values the test moves. Saves, sends and
// enqueues wait until the test answers them.
struct ComposerHarness {
    async::FakeClock clock;
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();

    bool localHistory = true;
    AuthState auth = AuthState::signedIn(composerMe, 3);
    // Starts as the same owner that auth and outbox describe; a test makes them disagree by
    // changing one of the three.
    std::optional<StoredAuthenticatedSession> historyIdentity = composerOwner;
    bool available = true;

    QHash<QString, QString> drafts;
    // Keeps the writes in order, including those that leave drafts unchanged, so a test can tell a
    // repeated write from a single one.
    std::vector<std::pair<QString, QString>> draftWrites;  // (key, text); a clear writes ""
    std::vector<QString> typing;

    QObject controllerA;
    QObject controllerB;
    QObject outboxA;
    QObject outboxB;
    // Points at one of two distinct objects, so a test can swap the controller between two reads
    // without building a real one.
    const QObject* controller = &controllerA;
    const QObject* outboxController = &outboxA;
    std::optional<ChatMessage> reply;
    std::optional<ChatMessage> edit;
    int replyCancels = 0;
    int editCancels = 0;

    // Answering removes a completer from here but leaves its entry in savedTexts, so the texts
    // count the saves made and this queue the ones still held. The sends and enqueues pairs work
    // alike.
    std::deque<async::Completer<bool>> saves;
    std::vector<QString> savedTexts;
    std::deque<async::Completer<bool>> sends;
    struct Sent {
        QString clientId;
        QString text;
        QString sender;
    };
    std::vector<Sent> sent;

    LocalOutboxView outbox{composerOwner, true, {}};
    std::deque<async::Completer<ChatMessage>> enqueues;
    struct Enqueued {
        QString conversationId;
        QString text;
        std::optional<MessageReply> replyTo;
        std::optional<QString> sentDraft;
    };
    std::vector<Enqueued> enqueued;

    std::vector<QString> notices;
    std::vector<bool> scrolls;
    int clientIds = 0;

    // A test may end with a save or a send still waiting for its answer: answer them once the
    // composer is gone, so none of its coroutines stays suspended past the test.
    ~ComposerHarness() {
        // A completer that a test completed without taking it out of the queue is skipped, so none
        // is completed twice.
        for (async::Completer<bool>& c : saves) if (!c.isCompleted()) c.complete(false);
        for (async::Completer<bool>& c : sends) if (!c.isCompleted()) c.complete(false);
        for (async::Completer<ChatMessage>& c : enqueues) if (!c.isCompleted()) c.complete(ComposerMsg{}.make());
        // Lets the answered coroutines finish while the harness members they may touch still
        // exist, since members are destroyed after this body.
        clock.pump();
    }

    // Built from the constant composerOwner, not from historyIdentity, so the expected key stays
    // put when a test changes the identity.
    QString ownerKey() const { return localConversationDraftKey(environment, composerOwner, composerChat); }

    // The page's values: with the local history the owner's full key, otherwise the bare id.
    ChatComposerModel::Setup setup() const {
        if (!localHistory) return {composerChat, std::nullopt, composerChat};
        return {composerChat, composerOwner, ownerKey()};
    }

    // The future is a by-value parameter, so the coroutine's frame holds it while suspended. The
    // lambdas below only call this and are no coroutines themselves, so no suspended frame depends
    // on their captures.
    static QCoro::Task<bool> awaitBool(async::Future<bool> f) { co_return co_await f; }
    static QCoro::Task<ChatMessage> awaitMessage(async::Future<ChatMessage> f) { co_return co_await f; }

    ChatComposerModel::Sources sources() {
        ChatComposerModel::Sources s;
        s.localHistoryEnabled = [this] { return localHistory; };
        s.auth = [this] { return auth; };
        s.historyIdentity = [this] { return historyIdentity; };
        s.environment = [this] { return environment; };
        s.isDirectConnectionAvailable = [this] { return available; };
        s.draftText = [this](const QString& key) { return drafts.value(key); };
        s.updateDraft = [this](const QString& key, const QString& text) {
            draftWrites.emplace_back(key, text);
            // An empty text removes the entry, so drafts never holds an empty one through this
            // path, and draftText gives an empty string for a missing key.
            if (text.isEmpty()) drafts.remove(key);
            else drafts.insert(key, text);
        };
        s.clearDraft = [this](const QString& key) {
            draftWrites.emplace_back(key, QString());
            drafts.remove(key);
        };
        s.controller = [this] { return controller; };
        s.replyTarget = [this] { return reply; };
        s.editTarget = [this] { return edit; };
        s.savePendingEdit = [this](QString text) {
            savedTexts.push_back(text);
            saves.emplace_back();
            return awaitBool(saves.back().future());
        };
        s.send = [this](QString clientId, QString text, QString sender) {
            sent.push_back({clientId, text, sender});
            sends.emplace_back();
            return awaitBool(sends.back().future());
        };
        s.onComposerChanged = [this](const QString& text) { typing.push_back(text); };
        s.cancelReply = [this] {
            ++replyCancels;
            // Clears the target as well as counting, so the model's next read of replyTarget finds
            // none.
            reply.reset();
        };
        s.cancelEdit = [this] {
            ++editCancels;
            edit.reset();
        };
        s.outbox = [this] { return outbox; };
        s.outboxController = [this] { return outboxController; };
        s.enqueue = [this](QString conversationId, QString text, std::optional<MessageReply> replyTo,
                           std::optional<QString> sentDraft) {
            enqueued.push_back({conversationId, text, replyTo, sentDraft});
            enqueues.emplace_back();
            return awaitMessage(enqueues.back().future());
        };
        s.senderName = [](const QString& senderId) {
            return senderId == composerPeer ? QStringLiteral("Ana Souza") : senderId;
        };
        s.scrollToLatest = [this](bool animate) { scrolls.push_back(animate); };
        s.showNotice = [this](const QString& text) { notices.push_back(text); };
        // Pads the counter to 12 decimal digits, so ids are predictable and distinct: the first
        // call ends in 000000000001, the second in 000000000002.
        s.newClientId = [this] { return QStringLiteral("00000000-0000-4000-8000-%1").arg(++clientIds, 12, 10, QLatin1Char('0')); };
        return s;
    }

    std::unique_ptr<ChatComposerModel> composer(const ChatComposerFlags& flags = enabledFlags()) {
        auto made = std::make_unique<ChatComposerModel>(setup(), sources());
        made->setFlags(flags);
        return made;
    }

    static ChatComposerFlags enabledFlags() {
        ChatComposerFlags f;
        f.enabled = true;
        f.attachmentsShown = true;
        f.stickerShown = true;
        f.structuredShown = true;
        f.contactShown = true;
        f.locationShown = true;
        f.stickersAllowed = true;
        f.mediaAllowed = true;
        f.voiceAllowed = true;
        return f;
    }

    void answerEnqueue() {
        // Needs a waiting enqueue, as front() on an empty deque is undefined. The completer leaves
        // the queue before it is answered, so an enqueue made by the resumed code joins a queue
        // holding only unanswered ones.
        auto c = enqueues.front();
        enqueues.pop_front();
        c.complete(ComposerMsg{}.make());
        clock.pump();
    }
    void failEnqueue() {
        auto c = enqueues.front();
        enqueues.pop_front();
        // Makes the awaited enqueue throw inside the model's coroutine instead of returning a
        // message.
        c.completeError(std::make_exception_ptr(LocalOutboxException(local_outbox_codes::notReady)));
        clock.pump();
    }
    // Takes saves or sends as the queue and answers its oldest entry, which must exist; value is
    // the result the awaiting code receives.
    void answer(std::deque<async::Completer<bool>>& queue, bool value) {
        auto c = queue.front();
        queue.pop_front();
        c.complete(value);
        clock.pump();
    }
};

}  // namespace trivalo::conversations::testing
