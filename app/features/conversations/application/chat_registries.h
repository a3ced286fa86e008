#pragma once

#include "core/config/app_environment.h"
#include "core/session/stored_authenticated_session.h"
#include "features/conversations/domain/chat_message.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// The small per-conversation registries the chat screen keeps beside the messages. Only what the
// history and the deletion paths use is here: the screen that fills them adds the rest. Each lives
// in memory for the signed-in session.

// Unsent composer texts of the conversations. A key is either the bare conversation id (it holds
// no "|": the list, the deletion paths) or a full key, `localConversationDraftKey`, that names the
// conversation for one deployment and one sign-in. With a prefix (the store of one owner's
// history) both forms name the same draft and a full key of anyone else is refused, so a draft
// never shows under another account or a later sign-in, and a clear by id reaches the draft the
// chat wrote under its full key. Without a prefix a key is its own id. A locked store (the history
// is in use but nobody owns it) refuses every key. An empty text is no draft.
class ConversationDrafts final : public QObject {
    Q_OBJECT
public:
    ConversationDrafts() = default;
    explicit ConversationDrafts(QString prefix) : _prefix(std::move(prefix)) {}
    static std::shared_ptr<ConversationDrafts> locked();

    // "" when there is no draft or the key is refused.
    QString textFor(const QString& key) const;
    // Nothing happens for a refused key.
    void update(const QString& key, const QString& text);
    // Same as writing an empty text, but listeners always hear of it, so a composer showing the
    // conversation empties even when nothing was stored.
    void clear(const QString& key);

    // The conversation id a key names, or none when the key is refused.
    std::optional<QString> idFor(const QString& key) const;

signals:
    void changed(const QString& conversationId);

private:
    std::optional<QString> _prefix;
    bool _locked = false;
    QHash<QString, QString> _texts;
};

// What every full draft key of this deployment and sign-in starts with: the API address, the
// realtime address, the user id and the generation, each followed by "|".
QString conversationDraftPrefix(const config::AppEnvironment& environment,
                                const auth::StoredAuthenticatedSession& owner);
QString localConversationDraftKey(const config::AppEnvironment& environment,
                                  const auth::StoredAuthenticatedSession& owner, const QString& conversationId);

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
