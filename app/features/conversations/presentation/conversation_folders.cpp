/*
 * Keeps the folders of a list page, the active one and a map from conversation to folder ids.
 * Creating a folder activates it, membership calls edit the map, and `matchesActiveFolder` reads
 * both to filter rows. No signal is sent, so the caller refreshes its view itself.
 */
#include "features/conversations/presentation/conversation_folders.h"

namespace trivalo::conversations {

bool ConversationFolders::isMember(const QString& conversationId, const QString& folderId) const {
    const auto found = _memberships.constFind(conversationId);
    return found != _memberships.cend() && found->contains(folderId);
}

bool ConversationFolders::matchesActiveFolder(const QString& conversationId) const {
    return !_activeFolderId || isMember(conversationId, *_activeFolderId);
}

std::optional<Folder> ConversationFolders::create(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Grows until `clear`, whatever is removed: after folder-1 and folder-2, removing folder-2
    // still makes the next one folder-3, so an id is not used twice.
    ++_counter;
    Folder folder{QStringLiteral("folder-") + QString::number(_counter), trimmed};
    _folders.append(folder);
    _activeFolderId = folder.id;
    return folder;
}

bool ConversationFolders::rename(const QString& folderId, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return false;
    for (Folder& folder : _folders) {
        if (folder.id != folderId) continue;
        folder = folder.withName(trimmed);
        return true;
    }
    return false;
}

bool ConversationFolders::removeActive() {
    if (!_activeFolderId) return false;
    const QString gone = *_activeFolderId;
    _folders.removeIf([&](const Folder& folder) { return folder.id == gone; });
    for (auto it = _memberships.begin(); it != _memberships.end();) {
        it->remove(gone);
        // Erasing invalidates the iterator, so the loop goes on from the one `erase` returns.
        // Dropping emptied sets keeps the rule that an entry has at least one folder.
        it = it->isEmpty() ? _memberships.erase(it) : std::next(it);
    }
    _activeFolderId.reset();
    return true;
}

bool ConversationFolders::select(const std::optional<QString>& folderId) {
    if (folderId == _activeFolderId) return false;
    _activeFolderId = folderId;
    return true;
}

void ConversationFolders::toggleMembership(const QString& conversationId, const QString& folderId) {
    setMembership(conversationId, folderId, !isMember(conversationId, folderId));
}

void ConversationFolders::setMembership(const QString& conversationId, const QString& folderId, bool member) {
    if (member) {
        _memberships[conversationId].insert(folderId);
        return;
    }
    // Uses `find` because `operator[]` would create an empty entry for a conversation that had
    // none.
    const auto found = _memberships.find(conversationId);
    if (found == _memberships.end()) return;
    found->remove(folderId);
    if (found->isEmpty()) _memberships.erase(found);
}

void ConversationFolders::clear() {
    _folders.clear();
    // Restarting the numbers is sound only because the memberships go too; otherwise a new
    // folder-1 would inherit the old one's conversations.
    _counter = 0;
    _memberships.clear();
    _activeFolderId.reset();
}

}  // namespace trivalo::conversations
