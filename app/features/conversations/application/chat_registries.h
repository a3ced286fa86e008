#pragma once

#include "core/session/auth_state.h"
#include "features/conversations/domain/chat_message.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace trivalo::conversations {

// The small per-conversation registries the chat screen keeps beside the messages. Only what the
// history and the deletion paths use is here: the screen that fills them adds the rest. Each lives
// in memory for the signed-in session.

// Unsent composer texts by key. An empty text is no draft.
class ConversationDrafts final : public QObject {
    Q_OBJECT
public:
    QString textFor(const QString& key) const { return _texts.value(key); }
    void update(const QString& key, const QString& text);
    // Same as writing an empty text, but listeners always hear of it, so a composer showing the
    // key empties even when nothing was stored.
    void clear(const QString& key);

signals:
    void changed(const QString& key);

private:
    QHash<QString, QString> _texts;
};

// The draft key of a conversation for one environment, user and sign-in, so a draft never shows
// under another account or a later sign-in of the same one.
QString localConversationDraftKey(const QString& environmentId, const auth::AuthenticatedSessionIdentity& identity,
                                  const QString& conversationId);

// Starred message ids per conversation.
class StarredMessages final : public QObject {
    Q_OBJECT
public:
    void star(const QString& conversationId, const ChatMessage& message);
    bool isStarred(const QString& conversationId, const ChatMessage& message) const;
    void remove(const QString& conversationId, const ChatMessage& message);
    void clearConversation(const QString& conversationId);

signals:
    void changed(const QString& conversationId);

private:
    QHash<QString, QSet<QString>> _ids;
};

// Pin references per conversation; a reference names a message by id or, before the server gave
// one, by client id.
class PinnedMessages final : public QObject {
    Q_OBJECT
public:
    void pin(const QString& conversationId, const ChatMessage& message);
    QStringList pinned(const QString& conversationId) const { return _refs.value(conversationId); }
    void remove(const QString& conversationId, const ChatMessage& message);
    void clearConversation(const QString& conversationId);

signals:
    void changed(const QString& conversationId);

private:
    QHash<QString, QStringList> _refs;
};

// Remembered reactions and reply links. Nothing adds entries yet, so forgetting changes nothing;
// the deletion paths call them all the same so they stay right once something does.
class MessageReactions final {
public:
    void clear(const QString& conversationId, const ChatMessage& message);
    void clearConversation(const QString& conversationId);
};

class MessageReplies final {
public:
    void clearForMessage(const QString& conversationId, const ChatMessage& message);
    void clearConversation(const QString& conversationId);
};

}  // namespace trivalo::conversations
