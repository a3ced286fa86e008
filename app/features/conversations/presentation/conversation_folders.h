#pragma once

#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// The user's folders of one list page and which conversations each holds. They live only in
// memory: nothing here is sent or stored, and a new page, or another account or environment
// under the same page, starts again from folder number 1.
class ConversationFolders {
public:
    const QList<Folder>& folders() const noexcept { return _folders; }
    const std::optional<QString>& activeFolderId() const noexcept { return _activeFolderId; }
    // Conversation id to folder ids; a conversation in no folder has no entry.
    const QHash<QString, QSet<QString>>& memberships() const noexcept { return _memberships; }
    int counter() const noexcept { return _counter; }

    bool isMember(const QString& conversationId, const QString& folderId) const;
    // True when no folder is active or the conversation is in the active one.
    bool matchesActiveFolder(const QString& conversationId) const;

    // A new folder named by the trimmed text, numbered after every folder made before it and
    // active at once; nothing for a blank name.
    std::optional<Folder> create(const QString& name);
    // Keeps the id, the place and the members; false for a blank name or a folder that is gone.
    bool rename(const QString& folderId, const QString& name);
    // Drops the active folder and its id from every conversation; false without an active
    // folder. The caller then discards the selections it hid.
    bool removeActive();
    // False when that folder, or none, is already the active choice.
    bool select(const std::optional<QString>& folderId);
    // Puts the conversation in the folder, or takes it out when it is already there.
    void toggleMembership(const QString& conversationId, const QString& folderId);
    void setMembership(const QString& conversationId, const QString& folderId, bool member);
    // Back to no folders at all, numbering restarts.
    void clear();

private:
    QList<Folder> _folders;
    int _counter = 0;
    QHash<QString, QSet<QString>> _memberships;
    std::optional<QString> _activeFolderId;
};

}  // namespace trivalo::conversations
