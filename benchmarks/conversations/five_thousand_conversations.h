#pragma once

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation_summary.h"

#include <QList>
#include <QString>

#include <memory>

namespace trivalo::conversations::benchmarking {

// 5,000 conversations of mixed kinds, the same for every list benchmark: a last message on every
// row, groups, unread, pinned, muted, favourite and archived rows spread through the list, and
// `me` with one other member in each. `changedRow` gets one more unread message, so two lists that
// differ in it make a rebuild announce exactly one row. `count` makes a longer or shorter list of
// the same mix.
inline QList<ConversationSummary> fiveThousandConversations(const QString& me, int changedRow = -1,
                                                            int count = 5000) {
    const char* first[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fábio", "Gabriela", "Heitor", "Íris", "João"};
    const char* last[] = {"Souza", "Lima", "Dias", "Rocha", "Prado", "Nunes", "Moreira", "Teixeira", "Barros", "Castro"};
    QList<ConversationSummary> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        ConversationSummary::Fields f;
        f.id = QStringLiteral("c") + QString::number(i);
        f.title = QString::fromUtf8(first[i % 10]) + u' ' + QString::fromUtf8(last[(i / 10) % 10]) + u' ' +
                  QString::number(i);
        f.lastMessageAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000 + (i * 7919 % count) * 1000);
        f.type = i % 7 == 0 ? ConversationType::group : ConversationType::direct;
        f.members = {Contact{me, QStringLiteral("Eu"), {}, {}, {}},
                     Contact{QStringLiteral("u") + QString::number(i), f.title, {}, {}, {}}};
        f.unreadCount = i % 5 == 0 ? i % 13 : 0;
        if (i == changedRow) f.unreadCount += 1;
        f.isArchived = i % 11 == 0;
        f.isPinned = !f.isArchived && i % 97 == 0;
        f.isMuted = !f.isArchived && i % 23 == 0;
        f.isFavorite = i % 17 == 0;
        ChatMessage::Fields m;
        m.id = f.id + QStringLiteral("-m");
        m.conversationId = f.id;
        m.content = QStringLiteral("Mensagem número ") + QString::number(i) + QStringLiteral(" sobre o encontro de sábado");
        f.lastMessage = std::make_shared<const ChatMessage>(ChatMessage(m));
        rows.append(ConversationSummary(f));
    }
    return rows;
}

}  // namespace trivalo::conversations::benchmarking
