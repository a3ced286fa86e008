/*
 * Builds a starred messages page model over plain values, so a test can put the page in a given
 * state without a chat session. A test fills the harness, using show for the loaded list and star
 * for the store, then asks for a page, which reads those values back through callbacks. What the
 * page asks for in return is appended to actions as text, in call order.
 */
#pragma once

#include "features/conversations/presentation/starred/starred_messages_page_model.h"
#include "support/fake_clock.h"

#include <QStringList>
#include <QTimeZone>

#include <memory>

namespace trivalo::conversations::testing {

inline const QString starredChat = QStringLiteral("g");

// The minute alone sets the time, and with it the message's place among the rows: 7 gives 12:07
// UTC, which the harness zone shows as 09h07.
inline ChatMessage starredTestMessage(const QString& id, const QString& clientId, const QString& content, int minute,
                                      const QString& sender = QStringLiteral("rui")) {
    ChatMessage::Fields fields;
    fields.id = id;
    fields.clientId = clientId;
    fields.senderId = sender;
    fields.conversationId = starredChat;
    fields.content = content;
    // 2024-01-01T12:mm:00Z
    fields.createdAt = formatting::Instant::fromMillisecondsSinceEpoch(1704110400000LL + minute * 60000LL);
    return ChatMessage(fields);
}

// What the page reads, held as values the test changes before calling `refresh`.
struct StarredPageHarness {
    async::FakeClock clock;
    std::shared_ptr<StarredMessages> stars = std::make_shared<StarredMessages>();
    StarredMessagesSnapshot list;
    QObject controller;
    QList<ChatMessage> attachments;
    // While true, the page is given no local attachments, whatever the attachments field holds; a
    // test of local copies sets it to false.
    bool historyInUse = true;
    QStringList actions;
    QTimeZone zone = QTimeZone("America/Sao_Paulo");

    void show(QList<ChatMessage> messages, bool hasOlder = false) {
        list.kind = StarredMessagesSnapshot::Kind::loaded;
        list.messages = std::make_shared<const QList<ChatMessage>>(std::move(messages));
        list.hasOlder = hasOlder;
        list.controller = &controller;
    }
    void star(const ChatMessage& message) { stars->setSelected(starredChat, message, true); }

    // The callbacks keep a pointer to this harness, so it must stay in place and outlive the pages
    // it makes.
    std::unique_ptr<StarredMessagesPageModel> page() {
        StarredMessagesPageModel::Sources s;
        s.conversationId = starredChat;
        s.stars = [this] { return stars; };
        s.messages = [this] { return list; };
        s.localAttachments = [this] { return historyInUse ? QList<ChatMessage>() : attachments; };
        s.load = [this] { actions.append(QStringLiteral("load")); };
        s.older = [this] { actions.append(QStringLiteral("older")); };
        s.choose = [this](const QString& id) { actions.append(QStringLiteral("choose ") + id); };
        s.leave = [this] { actions.append(QStringLiteral("back")); };
        s.clock = &clock;
        s.zone = zone;
        s.use24Hours = true;
        return std::make_unique<StarredMessagesPageModel>(std::move(s));
    }
};

inline QStringList rowIds(const StarredMessagesPageModel& page) {
    QStringList ids;
    for (const StarredMessageRow& row : page.rowItems()) ids.append(row.id);
    return ids;
}

}  // namespace trivalo::conversations::testing
