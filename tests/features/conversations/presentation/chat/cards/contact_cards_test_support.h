/*
 * Scripted sources for contact card tests, so that a test decides when and how a server call ends.
 * The constructor of CardHarness wires lambdas that read the harness's own fields and record what
 * the cards ask for. A server call queues a completer and hands back a task that waits on it; the
 * test then ends it with answer, fail or failWith, which settle the frame callbacks and the clock
 * before they return. The builders above the harness make the message, the contact and the
 * conversation that such a test feeds in.
 */
#pragma once

#include "support/fake_clock.h"
#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/network/api_exception.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/cards/chat_contact_card_model.h"
#include "features/conversations/presentation/chat/cards/chat_contact_cards.h"

#include <deque>
#include <map>
#include <memory>

namespace trivalo::conversations::testing {

inline const QString cardMe = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaa1");
inline const QString cardPerson = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbb2");
inline const QString cardChat = QStringLiteral("cccccccccccccccccccccc03");
inline const QString cardMessageId = QStringLiteral("dddddddddddddddddddddd04");

// Turns a completer's future into the task type the sources return. The future is taken by value,
// so the coroutine frame keeps its own copy while it is suspended.
template <class T>
QCoro::Task<T> awaitOf(async::Future<T> future) {
    co_return co_await future;
}

inline std::exception_ptr httpFailure(int status) {
    return std::make_exception_ptr(network::ApiException::fromHttp(status, nlohmann::ordered_json::object()));
}

// The id and the clientId differ on purpose of lookup: the harness files this message under
// "card-client-1", its clientId, while calls to the server are recorded with whatever message id
// the cards pass.
inline ChatMessage cardMessage(const QString& userId = cardPerson, const QString& name = QStringLiteral("Bia"),
                               const QString& id = cardMessageId) {
    ChatMessage::Fields f;
    f.id = id;
    f.clientId = QStringLiteral("card-client-1");
    f.conversationId = cardChat;
    f.senderId = cardMe;
    f.content = QStringLiteral("Contato: ") + name;
    f.createdAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
    f.contactCard = MessageContactCard{userId, name};
    return ChatMessage(std::move(f));
}

// The default name is "Bia Souza" where the message carries "Bia", so a test can tell a name read
// from the server from the card's own.
inline contacts::SharedContactCard readCard(const QString& name = QStringLiteral("Bia Souza"), bool saved = false) {
    return contacts::SharedContactCard{QStringLiteral("https://example.test/a.png"), name,
                                       QStringLiteral("+5511988887777"), saved};
}

inline Contact member(const QString& id) {
    Contact c;
    c.id = id;
    c.name = id;
    return c;
}

// The title stays "Bia" whoever the members are, and a member's name equals its id.
inline Conversation directWith(const QString& id, QList<QString> members) {
    Conversation c;
    c.id = id;
    c.title = QStringLiteral("Bia");
    c.type = ConversationType::direct;
    for (const QString& m : members) c.members.append(member(m));
    return c;
}

// One chat's contact cards over scripted sources: every server call waits for the test.
struct CardHarness {
    struct Read {
        QString messageId;
        QString userId;
        bool save = false;
        async::Completer<contacts::SharedContactCard> answer;
    };
    struct Open {
        QString messageId;
        QString userId;
        async::Completer<Conversation> answer;
    };

    async::FakeClock clock;
    // The sources read this and the flags below at the moment they are asked, so a test can change
    // them halfway, for example reset the identity, and the next question sees the new value.
    std::optional<auth::AuthenticatedSessionIdentity> identity = auth::AuthenticatedSessionIdentity{cardMe, 3};
    bool api = true;
    bool onTop = true;
    // Keyed by what the cards look up; erasing an entry makes the lookup give nullopt, as when a
    // message leaves the list.
    std::map<QString, ChatMessage> messages;
    std::deque<Read> reads;
    std::deque<Open> opens;
    bool callPossible = false;
    QStringList calls;
    std::deque<async::Completer<void>> callRuns;
    QList<Conversation> openedChats;
    std::deque<async::Completer<void>> chatsOpen;
    QStringList notices;
    int frequentReloads = 0;
    std::unique_ptr<ChatContactCards> cards;

    CardHarness() {
        messages.emplace(QStringLiteral("card-client-1"), cardMessage());
        ChatContactCardSources s;
        // The lambdas capture this, so the harness has to stay at one address for as long as the
        // cards live.
        s.identity = [this] { return identity; };
        s.useApiServices = [this] { return api; };
        s.message = [this](const QString& key) -> std::optional<ChatMessage> {
            auto found = messages.find(key);
            if (found == messages.end()) return std::nullopt;
            return found->second;
        };
        s.routeIsCurrent = [this] { return onTop; };
        s.sharedContact = [this](QString messageId, QString userId, bool save) {
            reads.push_back({messageId, userId, save, {}});
            return awaitOf(reads.back().answer.future());
        };
        s.openSharedChat = [this](QString messageId, QString userId) {
            opens.push_back({messageId, userId, {}});
            return awaitOf(opens.back().answer.future());
        };
        s.frequentContactsChanged = [this] { ++frequentReloads; };
        s.canStartVoiceCall = [this] { return callPossible; };
        s.startVoiceCall = [this](QString userId) {
            calls.append(userId);
            callRuns.emplace_back();
            return awaitOf(callRuns.back().future());
        };
        s.openChat = [this](Conversation conversation) {
            openedChats.append(conversation);
            chatsOpen.emplace_back();
            return awaitOf(chatsOpen.back().future());
        };
        s.showNotice = [this](const QString& text) { notices.append(text); };
        cards = std::make_unique<ChatContactCards>(std::move(s));
    }

    ~CardHarness() {
        // Calls still waiting are ended while the cards exist, so no coroutine stays suspended on
        // them. Opens, voice calls and opened chats stay queued after a test completes them, hence
        // the check against completing one twice.
        for (Read& r : reads) if (!r.answer.isCompleted()) r.answer.completeError(httpFailure(500));
        for (Open& o : opens) if (!o.answer.isCompleted()) o.answer.completeError(httpFailure(500));
        for (auto& c : callRuns) if (!c.isCompleted()) c.complete();
        for (auto& c : chatsOpen) if (!c.isCompleted()) c.complete();
        // A question or sheet still open goes with the cards; its waiters resume on the settle.
        cards.reset();
        settle();
    }

    // A card as the row makes it: bound to the cards, interactive and writable unless told.
    std::unique_ptr<ChatContactCardModel> card(bool interactive = true, bool readOnly = false,
                                               const QString& key = QStringLiteral("card-client-1")) {
        auto made = std::make_unique<ChatContactCardModel>();
        made->setInteractive(interactive);
        made->setReadOnly(readOnly);
        made->setIdentity(key);
        // Set last, so the key and both flags are in place before the model can reach its sources.
        // The harness keeps ownership of the cards.
        made->setCards(cards.get());
        settle();
        return made;
    }

    // Frame callbacks run first, so work they put on the clock is done within the same call.
    void settle() {
        async::flushFrameCallbacks();
        clock.pump();
    }

    // Ends the oldest waiting read, which must exist: with reads A and B queued, the first call
    // answers A and the second B.
    void answer(contacts::SharedContactCard card) {
        reads.front().answer.complete(std::move(card));
        reads.pop_front();
        settle();
    }
    void fail(int status) {
        reads.front().answer.completeError(httpFailure(status));
        reads.pop_front();
        settle();
    }
    // For errors that are not an HTTP status; fail(404) covers those with an ApiException whose
    // body is an empty object.
    void failWith(std::exception_ptr error) {
        reads.front().answer.completeError(error);
        reads.pop_front();
        settle();
    }
};

}  // namespace trivalo::conversations::testing
